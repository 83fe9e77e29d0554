/* SPDX-License-Identifier: LGPL-2.1-or-later */
#include "property_store.h"

#include "status_codes.h"

namespace encsession {

// Keeps named values of three types in one map guarded by one mutex. A setter replaces the whole
// entry, so a name holds one type at a time and the last set decides which. The typed getters
// check the out pointer, take the lock and share one lookup; the readers that return an optional
// are built on those getters and turn a negative status into an empty result.
void PropertyStore::SetFlag(const std::string& name, std::int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Value& slot = values_[name];
    slot = Value{Type::kFlag, value, 0.0, std::string()};
}

void PropertyStore::SetDouble(const std::string& name, double value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Value& slot = values_[name];
    slot = Value{Type::kDouble, 0, value, std::string()};
}

void PropertyStore::SetString(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    Value& slot = values_[name];
    slot = Value{Type::kString, 0, 0.0, value};
}

// Takes no lock itself: the getters already hold mutex_, and a std::mutex must not be locked twice
// by one thread. The pointer handed back leads into the map, so it is to be read under that same
// lock. On failure *value stays as it was.
producer::Status PropertyStore::Find(const std::string& name, Type type, const Value** value) const {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        return kNotFound;
    }
    if (found->second.type != type) {
        return kTypeMismatch;
    }
    *value = &found->second;
    return producer::kOk;
}

producer::Status PropertyStore::GetFlag(const std::string& name, std::int32_t* value) const {
    if (value == nullptr) {
        return producer::kNullPointer;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const Value* stored = nullptr;
    const producer::Status status = Find(name, Type::kFlag, &stored);
    if (status >= 0) {
        *value = stored->flag;
    }
    return status;
}

producer::Status PropertyStore::GetDouble(const std::string& name, double* value) const {
    if (value == nullptr) {
        return producer::kNullPointer;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const Value* stored = nullptr;
    const producer::Status status = Find(name, Type::kDouble, &stored);
    if (status >= 0) {
        *value = stored->number;
    }
    return status;
}

// The pointer outlives the lock taken here. Map nodes do not move, so setting other names leaves
// it valid; setting this name replaces the text under it.
producer::Status PropertyStore::GetString(const std::string& name, const char** value) const {
    if (value == nullptr) {
        return producer::kNullPointer;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const Value* stored = nullptr;
    const producer::Status status = Find(name, Type::kString, &stored);
    if (status >= 0) {
        *value = stored->text.c_str();
    }
    return status;
}

std::optional<double> PropertyStore::Double(const std::string& name) const {
    double value = 0.0;
    if (GetDouble(name, &value) < 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> PropertyStore::String(const std::string& name) const {
    const char* value = nullptr;
    if (GetString(name, &value) < 0) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace encsession
