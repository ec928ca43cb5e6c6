#include <gtest/gtest.h>

#include "http/ProxyTunnel.h"

using http::ProxyAddress;
using http::TunnelReply;

namespace {

template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

ProxyAddress proxyWith(const char* user, const char* password) {
    ProxyAddress proxy{"proxy", 3128, user, password, *user != '\0'};
    return proxy;
}

}  // namespace

struct ConnectRow {
    const char* name;
    const char* host;
    int port;
    ProxyAddress proxy;
    const char* userAgent;
    const char* request;
};

class ConnectRequests : public ::testing::TestWithParam<ConnectRow> {};

TEST_P(ConnectRequests, AreWholeHeads) {
    const ConnectRow& row = GetParam();
    EXPECT_EQ(http::ConnectRequest(row.host, row.port, row.proxy, row.userAgent), row.request);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectRequests,
    ::testing::Values(
        ConnectRow{"Plain", "www.example.com", 443, proxyWith("", ""), "",
                   "CONNECT www.example.com:443 HTTP/1.0\r\nHost: www.example.com:443\r\n\r\n"},
        ConnectRow{"OtherPort", "site", 8443, proxyWith("", ""), "",
                   "CONNECT site:8443 HTTP/1.0\r\nHost: site:8443\r\n\r\n"},
        ConnectRow{"Ipv6InBrackets", "::1", 443, proxyWith("", ""), "",
                   "CONNECT [::1]:443 HTTP/1.0\r\nHost: [::1]:443\r\n\r\n"},
        ConnectRow{"Credentials", "site", 443, proxyWith("Aladdin", "open sesame"), "",
                   "CONNECT site:443 HTTP/1.0\r\nHost: site:443\r\n"
                   "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
        ConnectRow{"UserWithoutPassword", "site", 443, proxyWith("u", ""), "",
                   "CONNECT site:443 HTTP/1.0\r\nHost: site:443\r\n"
                   "Proxy-Authorization: Basic dTo=\r\n\r\n"},
        ConnectRow{"UserAgent", "site", 443, proxyWith("", ""), "harvex",
                   "CONNECT site:443 HTTP/1.0\r\nHost: site:443\r\nUser-Agent: harvex\r\n\r\n"}),
    rowName<ConnectRow>);

struct ReplyRow {
    const char* name;
    std::string received;
    TunnelReply::State state;
    const char* reason;
    const char* rest;
    bool credentialsSent = false;  // the CONNECT carried Proxy-Authorization
};

class TunnelReplies : public ::testing::TestWithParam<ReplyRow> {};

TEST_P(TunnelReplies, OpenOrSayWhyNot) {
    const ReplyRow& row = GetParam();
    const TunnelReply reply = http::ReadTunnelReply(row.received, row.credentialsSent);
    EXPECT_EQ(reply.state, row.state);
    EXPECT_EQ(reply.reason, row.reason);
    EXPECT_EQ(reply.rest, row.rest);
}

using State = TunnelReply::State;

INSTANTIATE_TEST_SUITE_P(
    Table, TunnelReplies,
    ::testing::Values(
        ReplyRow{"Established", "HTTP/1.0 200 Connection established\r\n\r\n", State::Open, "", ""},
        ReplyRow{"EstablishedWithHeaders", "HTTP/1.1 200 OK\r\nProxy-agent: tinyproxy\r\n\r\n",
                 State::Open, "", ""},
        ReplyRow{"ServerBytesAfterTheHead", "HTTP/1.1 200 OK\r\n\r\n\x16\x03\x01", State::Open, "",
                 "\x16\x03\x01"},
        ReplyRow{"BareLineFeeds", "HTTP/1.0 200 OK\n\n", State::Open, "", ""},
        ReplyRow{"OtherSuccess", "HTTP/1.1 204 No Content\r\n\r\n", State::Open, "", ""},
        ReplyRow{"NothingYet", "", State::Incomplete, "", ""},
        ReplyRow{"HalfAStatusLine", "HTTP/1.", State::Incomplete, "", ""},
        ReplyRow{"HeadNotEnded", "HTTP/1.0 200 OK\r\nX: y\r\n", State::Incomplete, "", ""},
        ReplyRow{"Forbidden", "HTTP/1.0 403 Forbidden\r\n\r\n", State::Refused,
                 "proxy refused the tunnel: 403 Forbidden", ""},
        ReplyRow{"BadGateway", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n",
                 State::Refused, "proxy refused the tunnel: 502 Bad Gateway", ""},
        ReplyRow{"WantsCredentials",
                 "HTTP/1.1 407 Proxy Authentication Required\r\n"
                 "Proxy-Authenticate: Basic realm=\"p\"\r\n\r\n",
                 State::Refused,
                 "the proxy wants a user name and password (407 Proxy Authentication Required)",
                 ""},
        ReplyRow{"RefusesTheCredentialsSent",
                 "HTTP/1.0 407 Proxy Authentication Required\r\n"
                 "Proxy-Authenticate: Basic realm=\"p\"\r\n\r\n",
                 State::Refused,
                 "the proxy refused the user name and password (407 Proxy Authentication "
                 "Required)",
                 "", true},
        ReplyRow{"Unauthorized401IsTheProxysRefusalToo",
                 "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"p\"\r\n\r\n",
                 State::Refused,
                 "the proxy refused the user name and password (401 Unauthorized)", "", true},
                ReplyRow{"BareStatus407", "HTTP/1.0 407\r\n\r\n", State::Refused,
                 "the proxy wants a user name and password (407)", ""},
        ReplyRow{"NoReasonPhrase", "HTTP/1.0 403\r\n\r\n", State::Refused,
                 "proxy refused the tunnel: 403", ""},
        ReplyRow{"NoStatus", "HTTP/1.0 abc\r\n\r\n", State::Refused,
                 "proxy's reply to CONNECT has no status: HTTP/1.0 abc", ""},
        ReplyRow{"NotHttp", "SSH-2.0-OpenSSH\r\n", State::Refused,
                 "proxy answered CONNECT with something other than HTTP: SSH-2.0-OpenSSH", ""},
        ReplyRow{"HeadWithoutEnd", "HTTP/1.0 200 OK\r\n" + std::string(20000, 'x'), State::Refused,
                 "proxy's reply to CONNECT has no end", ""}),
    rowName<ReplyRow>);
