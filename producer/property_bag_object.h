/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * The six property-bag operations over a PropertyStore, for every SDK
 * object that offers them. A subclass may check a value before it is stored
 * (CheckText, CheckDouble), answer computed flags and texts (ComputedFlag,
 * ComputedText) and hand out named objects (NamedObject).
 */
#ifndef VANTROPEU_PRODUCER_PROPERTY_BAG_OBJECT_H
#define VANTROPEU_PRODUCER_PROPERTY_BAG_OBJECT_H

#include <optional>
#include <string>

#include "com_object.h"
#include "producer_vocabulary.h"
#include "property_store.h"
#include "status_codes.h"

namespace encsession {

namespace property = producer::property;

// A text property of a client's bag, if it has one.
inline std::optional<std::string> BagText(producer::IPropertyBag* bag, const char* name) {
    const char* value = nullptr;
    if (bag == nullptr || bag->GetString(name, &value) < 0 || value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// A bag names a plug-in when its type matches and its name, if any, too.
inline bool NamesPlugin(producer::IPropertyBag* bag, const producer::Plugin& plugin) {
    const std::optional<std::string> bag_type = BagText(bag, property::kPluginType);
    if (!bag_type || *bag_type != plugin.type) {
        return false;
    }
    const std::optional<std::string> bag_name = BagText(bag, property::kPluginName);
    return !bag_name || *bag_name == plugin.name;
}

template <typename Interface, typename Self>
class PropertyBagObject : public SdkObject<Self, Interface> {
public:
    Status VT_STDCALL GetFlag(const char* name, std::int32_t* value) override {
        if (name == nullptr || value == nullptr) {
            return producer::kNullPointer;
        }
        if (const std::optional<std::int32_t> computed = ComputedFlag(name)) {
            *value = *computed;
            return producer::kOk;
        }
        return properties_.GetFlag(name, value);
    }
    Status VT_STDCALL SetFlag(const char* name, std::int32_t value) override {
        if (name == nullptr) {
            return producer::kNullPointer;
        }
        properties_.SetFlag(name, value);
        return producer::kOk;
    }
    Status VT_STDCALL SetDouble(const char* name, double value) override {
        if (name == nullptr) {
            return producer::kNullPointer;
        }
        const Status checked = CheckDouble(name, value);
        if (checked < 0) {
            return checked;
        }
        properties_.SetDouble(name, value);
        return producer::kOk;
    }
    Status VT_STDCALL GetString(const char* name, const char** value) override {
        if (name == nullptr || value == nullptr) {
            return producer::kNullPointer;
        }
        if (const char* computed = ComputedText(name)) {
            *value = computed;
            return producer::kOk;
        }
        return properties_.GetString(name, value);
    }
    Status VT_STDCALL SetString(const char* name, const char* value) override {
        if (name == nullptr || value == nullptr) {
            return producer::kNullPointer;
        }
        const Status checked = CheckText(name, value);
        if (checked < 0) {
            return checked;
        }
        properties_.SetString(name, value);
        return producer::kOk;
    }
    Status VT_STDCALL GetPropertyObject(const char* name, producer::IBase** value) override {
        if (name == nullptr || value == nullptr) {
            return producer::kNullPointer;
        }
        *value = nullptr;
        return NamedObject(name, value);
    }

    const PropertyStore& properties() const { return properties_; }

protected:
    virtual Status CheckText(const std::string& /*name*/, const std::string& /*value*/) { return producer::kOk; }
    virtual Status CheckDouble(const std::string& /*name*/, double /*value*/) { return producer::kOk; }
    virtual std::optional<std::int32_t> ComputedFlag(const std::string& /*name*/) { return std::nullopt; }
    // A computed text, valid for as long as the object; null when the name
    // is not one.
    virtual const char* ComputedText(const std::string& /*name*/) { return nullptr; }
    virtual Status NamedObject(const std::string& /*name*/, producer::IBase** /*value*/) { return kNotFound; }

    PropertyStore properties_;
};

}  // namespace encsession

#endif
