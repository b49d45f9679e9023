#pragma once

#include <string>

// One preference value slot: a key in a domain of the preference store. Two domains are used:
// the maker's, shared by all of its products, and this product's.

// The maker's application identifier; the shared domain.
inline const std::string makerApplicationId = "com.tovarine";

// The maker's identifier alone for an empty suffix, else the identifier, "." and the suffix
// ("com.tovarine.0052" for this product's domain).
std::string preferencesApplicationId(const std::string& suffix);

// Marks the end of a use of a domain; every user calls it for each domain it used, also when an
// exception ends its work.
void synchronizePreferences(const std::string& applicationId);

class PrefType
{
public:
    PrefType(std::string applicationId, std::string key);

    // 0 and not found when the key holds no 32-bit integer.
    int getInt();
    // Empty and not found when the key holds no text.
    std::string getString();
    void setInt(int value);
    void setString(const std::string& value);

    // Whether the last read found a value of its type; true after a write.
    bool found() const noexcept { return mFound; }
    const std::string& key() const noexcept { return mKey; }
    const std::string& applicationId() const noexcept { return mApplicationId; }

private:
    std::string mKey;
    std::string mApplicationId;
    bool mFound = false;
};
