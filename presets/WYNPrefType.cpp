/*
 * Reads and writes single typed values in a preference domain. Each access goes straight to the
 * store; the slot itself remembers only whether its last read found a value of the type asked for.
 */
#include "presets/WYNPrefType.h"

#include <utility>

#include "platform/Preferences.h"

std::string preferencesApplicationId(const std::string& suffix)
{
    return suffix.empty() ? makerApplicationId : makerApplicationId + "." + suffix;
}

void synchronizePreferences(const std::string& applicationId)
{
    qzv::prefs::synchronizePreferences(applicationId);
}

PrefType::PrefType(std::string applicationId, std::string key)
    : mKey(std::move(key)), mApplicationId(std::move(applicationId))
{
}

int PrefType::getInt()
{
    const auto value = qzv::prefs::copyPreferenceValue(mApplicationId, mKey);
    // A missing key and a value of another type both end as a null pointer, so the result is 0 for
    // either, and only found() tells that from a stored 0.
    const auto* number = value ? std::get_if<int32_t>(&*value) : nullptr;
    mFound = number != nullptr;
    return number != nullptr ? *number : 0;
}

std::string PrefType::getString()
{
    const auto value = qzv::prefs::copyPreferenceValue(mApplicationId, mKey);
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    mFound = text != nullptr;
    return text != nullptr ? *text : std::string();
}

void PrefType::setInt(int value)
{
    qzv::prefs::setPreferenceValue(mApplicationId, mKey, int32_t(value));
    mFound = true;
}

void PrefType::setString(const std::string& value)
{
    qzv::prefs::setPreferenceValue(mApplicationId, mKey, value);
    mFound = true;
}
