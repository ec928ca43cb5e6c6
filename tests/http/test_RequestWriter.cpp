// The request text built from plain values, without a socket: every header in
// its place, the proxy form of the request line, and the Host header of an
// IPv6 literal.
#include <gtest/gtest.h>

#include <string>

#include "http/RequestWriter.h"

using http::RequestFields;

namespace {

struct RequestCase {
    const char* name;
    RequestFields fields;
    std::string expected;
};

RequestFields basic(const std::string& host) {
    RequestFields f;
    f.host = host;
    f.userAgent = "agent/1";
    f.accept = "*/*";
    return f;
}

RequestFields with(RequestFields f, void (*change)(RequestFields&)) {
    change(f);
    return f;
}

class RequestWriterTable : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestWriterTable, BuildsTheWholeRequest) {
    EXPECT_EQ(http::requestText(GetParam().fields), GetParam().expected);
}

const RequestCase kRequests[] = {
    {"PlainGet", basic("a.test"),
     "GET / HTTP/1.0\r\nHost: a.test\r\nUser-Agent: agent/1\r\nAccept: */*\r\n\r\n"},
    {"EveryHeaderInItsOrder",
     with(basic("a.test"),
          [](RequestFields& f) {
              f.method = "DELETE";
              f.path = "/cgi/run?x=a/b";
              f.from = "me@host.test";
              f.ifModifiedSince = "Mon, 02 Feb 1998 10:00:00 GMT";
              f.referer = "http://ref.test/";
          }),
     "DELETE /cgi/run?x=a/b HTTP/1.0\r\n"
     "From: me@host.test\r\n"
     "Host: a.test\r\n"
     "If-Modified-Since: Mon, 02 Feb 1998 10:00:00 GMT\r\n"
     "Referer: http://ref.test/\r\n"
     "User-Agent: agent/1\r\n"
     "Accept: */*\r\n"
     "\r\n"},
    {"EmptyValuesAreLeftOut", RequestFields{},
     "GET / HTTP/1.0\r\n\r\n"},
    {"ProxyFormNamesTheWholeUrlAndTheBareHost",
     with(basic("far.test"),
          [](RequestFields& f) {
              f.path = "/a/b.htm";
              f.throughProxy = true;
              f.absoluteUrl = "http://far.test:8080/a/b.htm";
          }),
     "GET http://far.test:8080/a/b.htm HTTP/1.0\r\nHost: far.test\r\nUser-Agent: agent/1\r\n"
     "Accept: */*\r\n\r\n"},
    {"WithoutAProxyTheAbsoluteUrlIsNotUsed",
     with(basic("a.test"),
          [](RequestFields& f) {
              f.path = "/x.htm";
              f.absoluteUrl = "http://a.test/x.htm";
          }),
     "GET /x.htm HTTP/1.0\r\nHost: a.test\r\nUser-Agent: agent/1\r\nAccept: */*\r\n\r\n"},
    {"HostWithPort", with(basic("a.test"), [](RequestFields& f) { f.hostPort = 8080; }),
     "GET / HTTP/1.0\r\nHost: a.test:8080\r\nUser-Agent: agent/1\r\nAccept: */*\r\n\r\n"},
    {"Ipv6LiteralIsBracketedBeforeItsPort",
     with(basic("::1"), [](RequestFields& f) { f.hostPort = 8080; }),
     "GET / HTTP/1.0\r\nHost: [::1]:8080\r\nUser-Agent: agent/1\r\nAccept: */*\r\n\r\n"},
    {"Ipv6LiteralWithoutPortIsBracketed", basic("fe80::1"),
     "GET / HTTP/1.0\r\nHost: [fe80::1]\r\nUser-Agent: agent/1\r\nAccept: */*\r\n\r\n"},
    {"BracketedIpv6LiteralIsNotBracketedTwice", basic("[::1]"),
     "GET / HTTP/1.0\r\nHost: [::1]\r\nUser-Agent: agent/1\r\nAccept: */*\r\n\r\n"},
    {"BasicCredentialsComeLast",
     with(basic("a.test"),
          [](RequestFields& f) {
              f.credentials = RequestFields::Credentials{"Aladdin", "open sesame"};
          }),
     "GET / HTTP/1.0\r\nHost: a.test\r\nUser-Agent: agent/1\r\nAccept: */*\r\n"
     "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
    {"EmptyCredentialsAreStillSent",
     with(RequestFields{},
          [](RequestFields& f) { f.credentials = RequestFields::Credentials{}; }),
     "GET / HTTP/1.0\r\nAuthorization: Basic Og==\r\n\r\n"},
    {"ProxyCredentialsGoToTheProxy",
     with(basic("far.test"),
          [](RequestFields& f) {
              f.throughProxy = true;
              f.absoluteUrl = "http://far.test/a.htm";
              f.proxyCredentials = http::BasicCredentials{"user", "pa@ss"};
          }),
     "GET http://far.test/a.htm HTTP/1.0\r\nHost: far.test\r\nUser-Agent: agent/1\r\n"
     "Accept: */*\r\nProxy-Authorization: Basic dXNlcjpwYUBzcw==\r\n\r\n"},
    {"ProxyCredentialsWithHead",
     with(basic("far.test"),
          [](RequestFields& f) {
              f.method = "HEAD";
              f.throughProxy = true;
              f.absoluteUrl = "http://far.test/b.gif";
              f.proxyCredentials = http::BasicCredentials{"p", "q"};
          }),
     "HEAD http://far.test/b.gif HTTP/1.0\r\nHost: far.test\r\nUser-Agent: agent/1\r\n"
     "Accept: */*\r\nProxy-Authorization: Basic cDpx\r\n\r\n"},
    // A request to the server itself (reached directly, or inside a CONNECT
    // tunnel) never carries the proxy's credentials.
    {"ProxyCredentialsNeverGoToTheServer",
     with(basic("a.test"),
          [](RequestFields& f) {
              f.path = "/x.htm";
              f.absoluteUrl = "http://a.test/x.htm";
              f.proxyCredentials = http::BasicCredentials{"user", "pa@ss"};
          }),
     "GET /x.htm HTTP/1.0\r\nHost: a.test\r\nUser-Agent: agent/1\r\nAccept: */*\r\n\r\n"},
    {"SiteAndProxyCredentialsEachInTheirOwnHeader",
     with(basic("far.test"),
          [](RequestFields& f) {
              f.throughProxy = true;
              f.absoluteUrl = "http://far.test/";
              f.credentials = RequestFields::Credentials{"Aladdin", "open sesame"};
              f.proxyCredentials = http::BasicCredentials{"p", "q"};
          }),
     "GET http://far.test/ HTTP/1.0\r\nHost: far.test\r\nUser-Agent: agent/1\r\n"
     "Accept: */*\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
     "Proxy-Authorization: Basic cDpx\r\n\r\n"},
    {"LineBreaksInTheTargetCannotAddHeaders",
     with(RequestFields{},
          [](RequestFields& f) {
              f.method = "HEAD";
              f.path = "/a\r\nX-Evil: 1\x7f";
          }),
     "HEAD /a%0D%0AX-Evil: 1%7F HTTP/1.0\r\n\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Rows, RequestWriterTable, ::testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
