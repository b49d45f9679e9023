// The web addresses the product carries: its own host everywhere (the one its LV2 plug-in URI
// names), and never a placeholder left from development.

#include "productdef/WYProductConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string lowercase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool endsWithLabel(const std::string& host, const std::string& name)
{
    return host == name || (host.size() > name.size() && host.ends_with("." + name));
}

bool isIpLiteral(const std::string& host)
{
    if (host.starts_with("["))
        return true; // IPv6
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return std::isdigit((unsigned char)c) || c == '.'; });
}

// Whether an address's host (as written after "scheme://", with any user part, port or path)
// is a placeholder: the reserved example domains and top-level names (RFC 2606, RFC 6761),
// local names, bare IP addresses, or a made-up "your domain". Hand-written: std::regex trips a
// false uninitialised warning of g++ 12 under the sanitizers.
bool isPlaceholderHost(std::string authority)
{
    authority = lowercase(authority);
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host = authority;
    if (!host.starts_with("["))
        host = host.substr(0, host.find(':'));
    while (host.ends_with("."))
        host.pop_back();
    if (host.empty() || isIpLiteral(host))
        return true;
    for (const char* reserved : {"example.com", "example.org", "example.net", "example", "test", "invalid",
                                 "localhost", "local", "localdomain", "internal"})
        if (endsWithLabel(host, reserved))
            return true;
    for (const char* madeUp : {"yourdomain", "your-domain", "yourcompany", "your-company", "mycompany", "domain.com",
                               "company.com", "placeholder", "changeme"})
        if (host.find(madeUp) != std::string::npos)
            return true;
    return false;
}

// The authority part ("user@host:port") of every "scheme://..." in `text`; "https://" with
// nothing after it (code that rewrites schemes) gives nothing.
std::vector<std::string> addressHosts(const std::string& text)
{
    std::vector<std::string> hosts;
    for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3))
    {
        std::size_t schemeStart = at;
        while (schemeStart > 0 && (std::isalnum((unsigned char)text[schemeStart - 1]) || text[schemeStart - 1] == '+' ||
                                   text[schemeStart - 1] == '-' || text[schemeStart - 1] == '.'))
            --schemeStart;
        if (schemeStart == at)
            continue;
        std::size_t end = at + 3;
        while (end < text.size() && std::string_view("/?#\"' \t\r\n)<>,;\\`").find(text[end]) == std::string_view::npos)
            ++end;
        if (end > at + 3)
            hosts.push_back(text.substr(at + 3, end - at - 3));
    }
    return hosts;
}

std::string hostOf(const std::string& address)
{
    const auto hosts = addressHosts(address);
    return hosts.size() == 1 ? lowercase(hosts[0]) : std::string();
}

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BuiltInAddresses, PlaceholderHostsAreRecognised)
{
    struct Case
    {
        const char* authority;
        bool placeholder;
    };
    const Case cases[] = {
        {"example.com", true},          {"www.example.org", true},   {"EXAMPLE.NET", true},
        {"example.com.", true},         {"user@example.com", true},  {"example.com:8443", true},
        {"shop.example", true},         {"kl52.test", true},         {"nowhere.invalid", true},
        {"localhost", true},            {"localhost:8080", true},    {"app.localhost", true},
        {"studio.local", true},         {"127.0.0.1", true},         {"10.0.0.2:80", true},
        {"[::1]:8080", true},           {"", true},                  {"www.yourdomain.com", true},
        {"tovarine.com", false},        {"www.tovarine.com", false}, {"tovarine.com:443", false},
        {"examples.com", false},        {"notexample.com", false},   {"lv2plug.in", false},
        {"example.com.tovarine.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlaceholderHost(c.authority), c.placeholder) << c.authority;

    EXPECT_EQ(addressHosts("a \"https://example.com/kl52?x=1\" b"), std::vector<std::string>{"example.com"});
    EXPECT_EQ(addressHosts("set(URI \"http://localhost:8080\")"), std::vector<std::string>{"localhost:8080"});
    EXPECT_TRUE(addressHosts("replace(\"https://\", \"http://\")").empty());
}

// The product's own host: the one its LV2 plug-in URI names, which hosts store in their sessions
// and which therefore never changes.
std::string lv2UriHost()
{
    const std::string cmake = readText(fs::path(QZV_SOURCE_DIR) / "plugin" / "CMakeLists.txt");
    const std::string marker = "set(QZV_LV2_URI \"";
    const auto at = cmake.find(marker);
    if (at == std::string::npos)
        return {};
    const auto start = at + marker.size();
    return hostOf(cmake.substr(start, cmake.find('"', start) - start));
}

TEST(BuiltInAddresses, ProductPagesAreOnTheProductsOwnHost)
{
    const std::string host = lv2UriHost();
    ASSERT_FALSE(host.empty());
    EXPECT_FALSE(isPlaceholderHost(host)) << host;
    for (const std::string& address : {productWebHost, productWebPage, productManualPage})
    {
        EXPECT_TRUE(address.starts_with("https://")) << address;
        EXPECT_EQ(hostOf(address), host) << address;
    }
}

// Every address written in the product's code, data and build files (tests, which need foreign
// addresses to see them refused, are left out).
TEST(BuiltInAddresses, NoAddressInTheProductsSourcesIsAPlaceholder)
{
    const fs::path root = QZV_SOURCE_DIR;
    const std::vector<std::string> kinds{".cpp", ".h", ".inl", ".py", ".txt", ".cmake", ".json", ".sh", ".ttl"};
    int files = 0;
    int addresses = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string name = it->path().filename().string();
        if (it->is_directory())
        {
            if (name.starts_with(".") || name.starts_with("build") || name == "tests" || name == "bench")
                it.disable_recursion_pending();
            continue;
        }
        if (std::find(kinds.begin(), kinds.end(), it->path().extension().string()) == kinds.end())
            continue;
        ++files;
        for (const std::string& authority : addressHosts(readText(it->path())))
        {
            ++addresses;
            EXPECT_FALSE(isPlaceholderHost(authority)) << fs::relative(it->path(), root).string() << ": " << authority;
        }
    }
    // The walk reached the sources, and the product's own addresses among them.
    EXPECT_GT(files, 100);
    EXPECT_GE(addresses, 2);
}

} // namespace
