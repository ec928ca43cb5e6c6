#include <gtest/gtest.h>

#include "http/EnvironmentProxies.h"
#include "http/Webproxy.h"

using http::EnvironmentProxies;
using http::NoProxyList;
using http::ProxyAddress;
using http::ProxyVariables;

namespace {

template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

}  // namespace

// ---------------------------------------------------------------- proxy values

struct ValueRow {
    const char* name;
    const char* text;
    const char* host;
    int port;
    const char* user;
    const char* password;
    bool credentials;
};

class ProxyValues : public ::testing::TestWithParam<ValueRow> {};

TEST_P(ProxyValues, ReadHostPortAndCredentials) {
    const ValueRow& row = GetParam();
    std::string error;
    const auto proxy = http::ParseProxyValue(row.text, error);
    ASSERT_TRUE(proxy) << error;
    EXPECT_EQ(proxy->host, row.host);
    EXPECT_EQ(proxy->port, row.port);
    EXPECT_EQ(proxy->user, row.user);
    EXPECT_EQ(proxy->password, row.password);
    EXPECT_EQ(proxy->hasCredentials, row.credentials);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyValues,
    ::testing::Values(
        ValueRow{"UrlWithPortAndSlash", "http://proxy.example:3128/", "proxy.example", 3128, "", "",
                 false},
        ValueRow{"UrlWithoutSlash", "http://proxy.example:3128", "proxy.example", 3128, "", "",
                 false},
        ValueRow{"BareHostAndPort", "10.1.2.3:8080", "10.1.2.3", 8080, "", "", false},
        ValueRow{"UrlWithoutPortTakes80", "http://proxy.example/", "proxy.example", 80, "", "",
                 false},
        ValueRow{"BareHostTakes80", "proxy.example", "proxy.example", 80, "", "", false},
        ValueRow{"SchemeInCapitals", "HTTP://Proxy.Example:81", "proxy.example", 81, "", "", false},
        ValueRow{"Credentials", "http://user:pass@proxy.example:3128", "proxy.example", 3128,
                 "user", "pass", true},
        ValueRow{"CredentialsPercentEscaped", "http://us%40er:p%3As%25@proxy:3128/", "proxy", 3128,
                 "us@er", "p:s%", true},
        ValueRow{"UserWithoutPassword", "http://user@proxy:3128", "proxy", 3128, "user", "", true},
        ValueRow{"BracketedIpv6WithPort", "[::1]:3128", "::1", 3128, "", "", false},
        ValueRow{"BracketedIpv6Url", "http://[fe80::1:2]/", "fe80::1:2", 80, "", "", false},
        ValueRow{"BlanksAround", "  http://proxy:3128/ \n", "proxy", 3128, "", "", false}),
    rowName<ValueRow>);

struct MalformedRow {
    const char* name;
    const char* text;
    const char* reasonPart;
};

class MalformedProxyValues : public ::testing::TestWithParam<MalformedRow> {};

TEST_P(MalformedProxyValues, GiveTheirReason) {
    std::string error;
    EXPECT_FALSE(http::ParseProxyValue(GetParam().text, error));
    EXPECT_NE(error.find(GetParam().reasonPart), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedProxyValues,
    ::testing::Values(MalformedRow{"PortTooLarge", "http://proxy:65536/", "port must be a number"},
                      MalformedRow{"PortZero", "proxy:0", "port must be a number"},
                      MalformedRow{"PortNotANumber", "proxy:abc", "port must be a number"},
                      MalformedRow{"PortEmpty", "http://proxy:/", "port must be a number"},
                      MalformedRow{"OtherScheme", "socks5://proxy:1080", "not socks5://"},
                      MalformedRow{"TlsToTheProxy", "https://proxy:443", "not https://"},
                      MalformedRow{"NoHost", "http://:3128", "host is missing"},
                      MalformedRow{"OnlyTheScheme", "http://", "host is missing"},
                      MalformedRow{"SpaceInHost", "prox y:3128", "not a host name"},
                      MalformedRow{"UnclosedBracket", "[::1:3128", "brackets"},
                      MalformedRow{"BracketsWithoutIpv6", "[proxy]:3128", "not a host name"},
                      MalformedRow{"PathAfterPort", "http://proxy:3128/path", "no path"},
                      MalformedRow{"EmptyUser", "http://:pw@proxy:3128", "user name is empty"},
                      MalformedRow{"Blank", "   ", "no proxy address"}),
    rowName<MalformedRow>);

// ---------------------------------------------------------------- no_proxy

struct MatchRow {
    const char* name;
    const char* noProxy;
    const char* host;
    int port;
    bool bypassed;
};

class NoProxyMatching : public ::testing::TestWithParam<MatchRow> {};

TEST_P(NoProxyMatching, DecidesWhichHostsGoStraight) {
    const MatchRow& row = GetParam();
    NoProxyList list;
    std::string error;
    ASSERT_TRUE(list.parse(row.noProxy, error)) << error;
    EXPECT_EQ(list.matches(row.host, row.port), row.bypassed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoProxyMatching,
    ::testing::Values(
        MatchRow{"StarTakesAll", "*", "anything.example", 80, true},
        MatchRow{"DomainItself", "example.com", "example.com", 80, true},
        MatchRow{"DomainSubdomain", "example.com", "www.example.com", 80, true},
        MatchRow{"DomainDeepSubdomain", "example.com", "a.b.example.com", 80, true},
        MatchRow{"LeadingDotSubdomain", ".example.com", "www.example.com", 80, true},
        MatchRow{"LeadingDotDomainItself", ".example.com", "example.com", 80, true},
        MatchRow{"StarDotSubdomain", "*.example.com", "www.example.com", 80, true},
        MatchRow{"NotASuffixOfTheName", "example.com", "notexample.com", 80, false},
        MatchRow{"LeadingDotNotASuffix", ".example.com", "notexample.com", 80, false},
        MatchRow{"ParentDomainNotTaken", "www.example.com", "example.com", 80, false},
        MatchRow{"CaseBlind", "Example.COM", "WWW.example.com", 80, true},
        MatchRow{"TrailingDotOfHost", "example.com", "www.example.com.", 80, true},
        MatchRow{"SecondEntryMatches", "intranet, example.com", "www.example.com", 80, true},
        MatchRow{"BlanksAndEmptyEntriesIgnored", " , ,example.com ,", "example.com", 80, true},
        MatchRow{"EmptyListTakesNothing", "", "example.com", 80, false},
        MatchRow{"OnlyCommasTakeNothing", ",,", "example.com", 80, false},
        MatchRow{"PortMatches", "example.com:8080", "www.example.com", 8080, true},
        MatchRow{"PortDiffers", "example.com:8080", "www.example.com", 80, false},
        MatchRow{"Ipv4Address", "127.0.0.1", "127.0.0.1", 80, true},
        MatchRow{"Ipv4OtherAddress", "127.0.0.1", "127.0.0.2", 80, false},
        MatchRow{"Ipv4AddressNotADomain", "0.0.1", "127.0.0.1", 80, false},
        MatchRow{"Ipv4WithPort", "127.0.0.1:8080", "127.0.0.1", 8080, true},
        MatchRow{"Ipv4WithOtherPort", "127.0.0.1:8080", "127.0.0.1", 8081, false},
        MatchRow{"Ipv4Network", "10.0.0.0/8", "10.20.30.40", 80, true},
        MatchRow{"Ipv4OutsideNetwork", "10.0.0.0/8", "11.0.0.1", 80, false},
        MatchRow{"Ipv4NetworkNotNames", "10.0.0.0/8", "ten.example", 80, false},
        MatchRow{"Ipv6Address", "::1", "::1", 80, true},
        MatchRow{"Ipv6AddressBracketedHost", "::1", "[::1]", 80, true},
        MatchRow{"Ipv6AddressSpelledLonger", "::1", "0:0:0:0:0:0:0:1", 80, true},
        MatchRow{"Ipv6BracketedWithPort", "[::1]:3128", "::1", 3128, true},
        MatchRow{"Ipv6BracketedOtherPort", "[::1]:3128", "::1", 80, false},
        MatchRow{"Ipv6Network", "fd00::/8", "fd12:3456::1", 80, true},
        MatchRow{"Ipv6OutsideNetwork", "fd00::/8", "fe80::1", 80, false},
        MatchRow{"Ipv4EntryNotIpv6Host", "127.0.0.1", "::1", 80, false}),
    rowName<MatchRow>);

struct BadListRow {
    const char* name;
    const char* noProxy;
};

class MalformedNoProxy : public ::testing::TestWithParam<BadListRow> {};

TEST_P(MalformedNoProxy, NamesTheEntry) {
    NoProxyList list;
    std::string error;
    EXPECT_FALSE(list.parse(GetParam().noProxy, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(list.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedNoProxy,
                         ::testing::Values(BadListRow{"SpaceInsideEntry", "example.com, a b"},
                                           BadListRow{"PortNotANumber", "example.com:http"},
                                           BadListRow{"PortTooLarge", "example.com:70000"},
                                           BadListRow{"NetworkOfAName", "example.com/8"},
                                           BadListRow{"NetworkBitsTooMany", "10.0.0.0/33"},
                                           BadListRow{"NetworkBitsMissing", "10.0.0.0/"},
                                           BadListRow{"UnclosedBracket", "[::1"},
                                           BadListRow{"DoubledDots", "a..example.com"},
                                           BadListRow{"UrlInsteadOfHost", "http://example.com"}),
                         rowName<BadListRow>);

// ---------------------------------------------------------------- the environment

struct EnvironmentRow {
    const char* name;
    ProxyVariables variables;
    const char* scheme;
    const char* host;
    int port;
    const char* proxy;  // "host:port" of the proxy chosen, or "" for none
};

class EnvironmentChoice : public ::testing::TestWithParam<EnvironmentRow> {};

TEST_P(EnvironmentChoice, PicksTheProxyForAUrl) {
    const EnvironmentRow& row = GetParam();
    EnvironmentProxies proxies;
    std::string error;
    ASSERT_TRUE(proxies.read(row.variables, error)) << error;
    const auto chosen = proxies.proxyFor(row.scheme, row.host, row.port);
    EXPECT_EQ(chosen ? chosen->hostAndPort() : std::string(), row.proxy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvironmentChoice,
    ::testing::Values(
        EnvironmentRow{"NothingSet", {}, "http", "site", 80, ""},
        EnvironmentRow{"HttpProxy", {{"http_proxy", "p:3128"}}, "http", "site", 80, "p:3128"},
        EnvironmentRow{"UpperCaseAlone", {{"HTTP_PROXY", "P:3128"}}, "http", "site", 80, "p:3128"},
        EnvironmentRow{"LowerCaseWins",
                       {{"http_proxy", "lower:1"}, {"HTTP_PROXY", "upper:2"}},
                       "http",
                       "site",
                       80,
                       "lower:1"},
        EnvironmentRow{"EmptyLowerCaseHidesUpperCase",
                       {{"http_proxy", ""}, {"HTTP_PROXY", "upper:2"}},
                       "http",
                       "site",
                       80,
                       ""},
        EnvironmentRow{"HttpsTakesHttpsProxy",
                       {{"http_proxy", "plain:1"}, {"https_proxy", "secure:2"}},
                       "https",
                       "site",
                       443,
                       "secure:2"},
        EnvironmentRow{
            "HttpsWithoutHttpsProxy", {{"http_proxy", "plain:1"}}, "https", "site", 443, ""},
        EnvironmentRow{"OtherSchemeNone", {{"http_proxy", "plain:1"}}, "ftp", "site", 21, ""},
        EnvironmentRow{"NoProxyBypasses",
                       {{"http_proxy", "p:1"}, {"no_proxy", "site"}},
                       "http",
                       "www.site",
                       80,
                       ""},
        EnvironmentRow{"UpperCaseNoProxy",
                       {{"http_proxy", "p:1"}, {"NO_PROXY", "site"}},
                       "http",
                       "site",
                       80,
                       ""},
        EnvironmentRow{"LowerCaseNoProxyWins",
                       {{"http_proxy", "p:1"}, {"no_proxy", "other"}, {"NO_PROXY", "site"}},
                       "http",
                       "site",
                       80,
                       "p:1"},
        EnvironmentRow{"NoProxyOtherHost",
                       {{"http_proxy", "p:1"}, {"no_proxy", "other"}},
                       "http",
                       "site",
                       80,
                       "p:1"},
        EnvironmentRow{
            "Ipv6Proxy", {{"http_proxy", "[::1]:3128"}}, "http", "site", 80, "[::1]:3128"}),
    rowName<EnvironmentRow>);

struct BadEnvironmentRow {
    const char* name;
    ProxyVariables variables;
    const char* messagePart;
};

class MalformedEnvironment : public ::testing::TestWithParam<BadEnvironmentRow> {};

TEST_P(MalformedEnvironment, NamesTheVariableAndItsValue) {
    EnvironmentProxies proxies;
    std::string error;
    EXPECT_FALSE(proxies.read(GetParam().variables, error));
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
    EXPECT_FALSE(proxies.any());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedEnvironment,
    ::testing::Values(
        BadEnvironmentRow{"HttpProxy", {{"http_proxy", "p:99999"}}, "http_proxy is not a proxy"},
        BadEnvironmentRow{"UpperCaseHttpProxy", {{"HTTP_PROXY", "p:x"}}, "HTTP_PROXY is not"},
        BadEnvironmentRow{"HttpsProxy",
                          {{"http_proxy", "p:1"}, {"https_proxy", "socks5://s:1"}},
                          "https_proxy is not a proxy address"},
        BadEnvironmentRow{"NoProxy", {{"http_proxy", "p:1"}, {"no_proxy", "a b"}}, "no_proxy"},
        BadEnvironmentRow{"ValueQuoted", {{"http_proxy", "p:99999"}}, ": p:99999"}),
    rowName<BadEnvironmentRow>);

// The component's proxy list takes the no_proxy rules beside its own lines.
struct DispatcherRow {
    const char* name;
    const char* noProxy;
    const char* hostAndPort;
    bool bypassed;
};

class DispatcherNoProxyHosts : public ::testing::TestWithParam<DispatcherRow> {};

TEST_P(DispatcherNoProxyHosts, SplitHostAndPort) {
    NoProxyList list;
    std::string error;
    ASSERT_TRUE(list.parse(GetParam().noProxy, error)) << error;
    http::TWebProxy dispatcher;
    dispatcher.setNoProxyHosts(list);
    EXPECT_EQ(dispatcher.bypasses(GetParam().hostAndPort), GetParam().bypassed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherNoProxyHosts,
    ::testing::Values(DispatcherRow{"Subdomain", "example.com", "www.example.com:80", true},
                      DispatcherRow{"NotASuffix", "example.com", "notexample.com:80", false},
                      DispatcherRow{"PortTaken", "127.0.0.1:8080", "127.0.0.1:8080", true},
                      DispatcherRow{"PortDiffers", "127.0.0.1:8080", "127.0.0.1:80", false},
                      DispatcherRow{"Ipv6HostAndPort", "::1", "::1:80", true},
                      DispatcherRow{"EmptyList", "", "example.com:80", false}),
    rowName<DispatcherRow>);
