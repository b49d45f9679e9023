#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

// Our stand-in for the platform's preferences service: typed values (32-bit integers and texts)
// under keys, grouped in domains named by an application identifier ("com.tovarine",
// "com.tovarine.0052"). Each domain is one JSON object in one file in the user's configuration
// directory (qzv::files::configFolder: $XDG_CONFIG_HOME, else ~/.config), shared by every process
// that uses the domain.
//
// Every write goes straight to the file: read, change, write a temporary file, flush it, rename
// it over the old one, all under an exclusive lock (flock) on the domain's lock file, so
// concurrent writers from several processes never lose each other's keys and a reader never sees
// a half-written file. Readers take a shared lock. Message thread use; no in-process cache.
namespace qzv::prefs {

using PreferenceValue = std::variant<int32_t, std::string>;

// The configuration directory the domain files live in.
std::filesystem::path preferencesDirectory();

// The file of a domain; empty when the identifier cannot name a file (empty, a path separator,
// a leading dot).
std::filesystem::path preferencesFile(const std::string& applicationId);

// The value under key, when there is one of either type. An integer outside 32 bits, a number
// with a fraction or any other JSON type counts as absent.
std::optional<PreferenceValue> copyPreferenceValue(const std::string& applicationId, const std::string& key);

// Stores value under key. False when the domain cannot be written (bad identifier, no
// directory, file system error, or a file that exists but cannot be read: domainProblem says
// why); the file is then left as it was.
bool setPreferenceValue(const std::string& applicationId, const std::string& key, const PreferenceValue& value);

// Why the domain's file is left alone: it exists but cannot be read (no permission, a folder in
// its place, an I/O error), so its values read as absent and every write is refused rather than
// replace what could not be read. The text names the file and the cause; empty when the file
// reads (or is not there, and the first write creates it).
std::string domainProblem(const std::string& applicationId);

// Writes are already in the store when setPreferenceValue returns and reads always see the
// store, so there is nothing pending to exchange; kept so callers mark where a domain's use ends.
void synchronizePreferences(const std::string& applicationId);

} // namespace qzv::prefs
