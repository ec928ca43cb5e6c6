#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace http {

// A proxy named by a variable such as http_proxy: where it listens and,
// when its URL carries them, the credentials it wants (percent escapes decoded).
struct ProxyAddress {
    std::string host;  // a name, a dotted address, or an IPv6 address without brackets
    int port = 0;
    std::string user;
    std::string password;
    bool hasCredentials = false;

    // "host:port", with brackets around an IPv6 address.
    std::string hostAndPort() const;
    bool operator==(const ProxyAddress&) const = default;
};

// Reads one proxy value: "http://host:port/", "host:port", "host",
// "http://user:pass@host:port", "[::1]:3128". Without a port the proxy is
// taken at 80, the HTTP port, because every proxy we speak to speaks HTTP.
// Empty with the reason in error when the text is no proxy address.
std::optional<ProxyAddress> ParseProxyValue(const std::string& text, std::string& error);

// One entry of no_proxy.
struct NoProxyEntry {
    enum class Kind { Everything, Domain, Address, Network };
    Kind kind = Kind::Domain;
    std::string name;    // lower case, without a leading dot; an address without brackets
    int port = 0;        // 0: every port
    int prefixBits = 0;  // Network: the leading bits that must agree
};

// The hosts reached without a proxy, as the no_proxy variable lists them.
class NoProxyList {
public:
    // Comma-separated entries; blanks around them and empty entries are
    // ignored. "*" is every host; "example.com" and ".example.com" both take
    // that domain and its subdomains; an IP address takes that address,
    // "10.0.0.0/8" a network; ":port" after any entry limits it to that port.
    // False with the reason in error when an entry is none of these.
    bool parse(const std::string& text, std::string& error);  // empty after a failure

    bool matches(const std::string& host, int port) const;
    bool empty() const { return entries_.empty(); }
    const std::vector<NoProxyEntry>& entries() const { return entries_; }

private:
    std::vector<NoProxyEntry> entries_;
};

// The variables as the process was given them, by name; a name that is
// absent was not set (set but empty is another thing: see below).
using ProxyVariables = std::map<std::string, std::string>;

// The names read, lower-case forms first.
const std::vector<std::string>& ProxyVariableNames();

// The proxies a front end found in its environment.
class EnvironmentProxies {
public:
    // Reads http_proxy, https_proxy and no_proxy, each falling back to its
    // upper-case form only when the lower-case one is not set at all. Lower
    // case first, as curl and wget read them: it is the long-standing Unix
    // form, and an upper-case HTTP_PROXY may have been put there by a CGI
    // server from a client's "Proxy:" header. A variable set to nothing
    // means no proxy (and hides its upper-case form).
    // False with a message naming the variable, and no proxies at all, when
    // a value is malformed.
    bool read(const ProxyVariables& variables, std::string& error);

    // The proxy a request to scheme://host:port goes through, or none:
    // "http" takes http_proxy, "https" https_proxy, other schemes none,
    // and a host listed in no_proxy none.
    std::optional<ProxyAddress> proxyFor(const std::string& scheme, const std::string& host,
                                         int port) const;

    const std::optional<ProxyAddress>& httpProxy() const { return http_; }
    const std::optional<ProxyAddress>& httpsProxy() const { return https_; }
    const NoProxyList& noProxy() const { return noProxy_; }
    bool any() const { return http_ || https_; }

private:
    std::optional<ProxyAddress> http_;
    std::optional<ProxyAddress> https_;
    NoProxyList noProxy_;
};

}  // namespace http
