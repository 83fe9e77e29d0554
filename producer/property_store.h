/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Typed named values behind every property bag of the SDK: flags (32-bit),
 * numbers (64-bit float) and texts. A value is read back only with the type
 * it was stored with; a name never set reads as missing.
 */
#ifndef VANTROPEU_PRODUCER_PROPERTY_STORE_H
#define VANTROPEU_PRODUCER_PROPERTY_STORE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "producer_sdk.h"

namespace encsession {

class PropertyStore {
public:
    enum class Type { kFlag, kDouble, kString };

    void SetFlag(const std::string& name, std::int32_t value);
    void SetDouble(const std::string& name, double value);
    void SetString(const std::string& name, const std::string& value);

    // kNotFound when never set, kTypeMismatch when set with another type.
    producer::Status GetFlag(const std::string& name, std::int32_t* value) const;
    producer::Status GetDouble(const std::string& name, double* value) const;
    // The text stays the store's until the name is set again.
    producer::Status GetString(const std::string& name, const char** value) const;

    std::optional<double> Double(const std::string& name) const;
    std::optional<std::string> String(const std::string& name) const;

private:
    struct Value {
        Type type = Type::kFlag;
        std::int32_t flag = 0;
        double number = 0.0;
        std::string text;
    };
    producer::Status Find(const std::string& name, Type type, const Value** value) const;

    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
};

}  // namespace encsession

#endif
