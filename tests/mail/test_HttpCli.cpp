#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <random>

#include "mail/HttpProt.h"
#include "mail/MailErrors.h"
#include "platform/EventPump.h"
#include "tests/mail/MailTestSupport.h"
#include "tests/support/Peers.h"

namespace {

using mailtest::kFastTick;

// Answers one request with the given pieces, each written on its own turn of
// the event loop, then closes (unless told to stay silent).
class PieceServer : public QObject {
public:
    explicit PieceServer(std::vector<std::string> pieces, bool close = true, int gapMs = 5)
        : pieces_(std::move(pieces)), gapMs_(gapMs) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this, close] {
            QTcpSocket* s = server_.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, close] {
                request += s->readAll().toStdString();
                if (request.find("\r\n\r\n") == std::string::npos || answered_) return;
                answered_ = true;
                writeNext(s, 0, close);
            });
        });
    }
    std::uint16_t port() const { return server_.serverPort(); }
    std::string request;

private:
    void writeNext(QTcpSocket* s, std::size_t i, bool close) {
        if (i == pieces_.size()) {
            if (close) s->disconnectFromHost();
            return;
        }
        s->write(pieces_[i].data(), static_cast<qint64>(pieces_[i].size()));
        s->flush();
        QTimer::singleShot(gapMs_, this, [this, s, i, close] { writeNext(s, i + 1, close); });
    }

    QTcpServer server_;
    std::vector<std::string> pieces_;
    int gapMs_;
    bool answered_ = false;
};

struct Client {
    THttpCli http;
    std::vector<std::string> body;
    explicit Client(const std::string& url) {
        http.URL = url;
        http.Agent = "Corvane Software Email-A-Friend";
        http.RcvdBody = &body;
        http.Counter().setTickInterval(kFastTick);
        http.TimeLimit = 500;
    }
    std::string failure() {
        try {
            http.Get();
        } catch (const EHttpException& e) {
            return std::to_string(e.code()) + " " + e.what();
        }
        return "no error";
    }
};

TEST(HttpCli, RequestOfTheFormHasTheGetUserAgentAndHostLinesOnly) {
    THttpCli http;
    http.URL = "http://www.corvane.example/dnsip/dnsip.dat";
    http.Agent = "Corvane Software Email-A-Friend";
    EXPECT_EQ(http.RequestText(),
              "GET /dnsip/dnsip.dat HTTP/1.0\r\nUser-Agent: Corvane Software Email-A-Friend\r\n"
              "Host: www.corvane.example\r\n\r\n");
}

TEST(HttpCli, OptionalLinesComeInTheirOrder) {
    THttpCli http;
    http.URL = "http://h.example:8080";
    http.Sender = "me@example.test";
    http.Reference = "http://ref.example/";
    http.NoCache = true;
    http.ModifiedSince = "Sun, 06 Nov 1994 08:49:37";
    http.Username = "Aladdin";
    http.Password = "open sesame";
    http.Cookie = "a=b";
    EXPECT_EQ(http.RequestText(),
              "GET / HTTP/1.0\r\nFrom: me@example.test\r\nReferer: http://ref.example/\r\nHost: "
              "h.example\r\n"
              "Pragma: no-cache\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nCookie: a=b\r\n\r\n");
}

TEST(HttpCli, ListFileFromNginxArrivesAsOneEntry) {
    testsupport::NginxServer web;
    ASSERT_TRUE(web.start()) << web.error();
    web.put("dnsip/dnsip.dat", "127.0.0.1,127.0.0.2\r\n");
    Client c(web.baseUrl() + "/dnsip/dnsip.dat");
    c.http.Get();
    EXPECT_EQ(c.http.StatusCode(), 200);
    EXPECT_EQ(c.body, std::vector<std::string>{"127.0.0.1,127.0.0.2\r\n"});
    ASSERT_FALSE(c.http.RcvdHeader.empty());
    EXPECT_EQ(c.http.RcvdHeader[0], "HTTP/1.1 200 OK");
    EXPECT_EQ(c.http.ContentLength(), 21);
}

TEST(HttpCli, NotFoundRaisesAndKeepsTheErrorPageOut) {
    testsupport::NginxServer web;
    ASSERT_TRUE(web.start()) << web.error();
    Client c(web.baseUrl() + "/dnsip/dnsip.dat");
    EXPECT_EQ(c.failure(), "404 Not Found");
    EXPECT_TRUE(c.body.empty());
}

TEST(HttpCli, HeaderAndBodySplitAcrossReadsArriveUnbroken) {
    PieceServer server({"HTTP/1.0 200 O", "K\r\nContent-Ty", "pe: text/plain\r", "\n\r", "\n127.0.",
                        "0.1,127.0", ".0.2\r\n"});
    Client c("http://127.0.0.1:" + std::to_string(server.port()) + "/dnsip/dnsip.dat");
    c.http.Get();
    EXPECT_EQ(c.http.StatusCode(), 200);
    EXPECT_EQ(c.http.ReasonPhrase(), "OK");
    EXPECT_EQ(c.http.ContentType(), "text/plain");
    EXPECT_EQ(c.body, std::vector<std::string>{"127.0.0.1,127.0.0.2\r\n"});
    EXPECT_EQ(c.http.RcvdHeader,
              (std::vector<std::string>{"HTTP/1.0 200 OK", "Content-Type: text/plain"}));
}

TEST(HttpCli, ResponseInRandomPiecesGivesTheSameHeaderAndBody) {
    const std::string response =
        "HTTP/1.1 200 OK\r\nServer: scripted\r\nContent-Length: "
        "24\r\n\r\n10.0.0.1,10.0.0.2,\r\n1.2.3.4";
    std::mt19937 rng(3);
    for (int round = 0; round < 10; ++round) {
        std::vector<std::string> pieces;
        for (std::size_t pos = 0; pos < response.size();) {
            const std::size_t n = 1 + rng() % 12;
            pieces.push_back(response.substr(pos, n));
            pos += n;
        }
        PieceServer server(pieces, true, 0);
        Client c("http://127.0.0.1:" + std::to_string(server.port()) + "/dnsip/dnsip.dat");
        c.http.Get();
        EXPECT_EQ(c.http.RcvdHeader,
                  (std::vector<std::string>{"HTTP/1.1 200 OK", "Server: scripted",
                                            "Content-Length: 24"}));
        EXPECT_EQ(c.body, std::vector<std::string>{"10.0.0.1,10.0.0.2,\r\n1.2.3.4"});
    }
}

TEST(HttpCli, SilentServerIsGivenUpWithinTheTimeLimit) {
    PieceServer server({}, false);
    Client c("http://127.0.0.1:" + std::to_string(server.port()) + "/dnsip/dnsip.dat");
    c.http.TimeLimit = 5;
    EXPECT_EQ(c.failure(), "404 Request timed out");
    EXPECT_EQ(c.http.State(), THttpCli::THttpState::httpReady);
}

TEST(HttpCli, TricklingServerIsGivenUpWithinTheTimeLimitToo) {
    std::vector<std::string> pieces = {"HTTP/1.0 200 OK\r\n\r\n"};
    for (int i = 0; i < 200; ++i) pieces.push_back("1");
    PieceServer server(pieces);
    Client c("http://127.0.0.1:" + std::to_string(server.port()) + "/dnsip/dnsip.dat");
    c.http.TimeLimit = 5;
    EXPECT_EQ(c.failure(), "404 Request timed out");
    EXPECT_TRUE(c.body.empty());
}

TEST(HttpCli, OverlongHeaderLineIsABrokenAnswer) {
    PieceServer server({"HTTP/1.0 200 OK\r\nX-Junk: " + std::string(20000, 'j') + "\r\n\r\nbody"});
    Client c("http://127.0.0.1:" + std::to_string(server.port()) + "/x");
    EXPECT_EQ(c.failure(), "404 Header line too long");
    EXPECT_TRUE(c.body.empty());
}

TEST(HttpCli, RefusedConnectionIs404) {
    Client c("http://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/x");
    EXPECT_EQ(c.failure(), "404 Connection refused (Error #10061)");
}

TEST(HttpCli, AnswerWithoutHeaderEndIs404) {
    PieceServer server({"garbage without a status line"});
    Client c("http://127.0.0.1:" + std::to_string(server.port()) + "/x");
    EXPECT_EQ(c.failure().substr(0, 3), "404");
    EXPECT_TRUE(c.body.empty());
}

TEST(HttpCli, SecondGetWhileBusyIsRefused) {
    PieceServer server({"HTTP/1.0 200 OK\r\n\r\n", "x"});
    Client c("http://127.0.0.1:" + std::to_string(server.port()) + "/x");
    std::string nested;
    QTimer::singleShot(0, [&] {
        try {
            c.http.Get();
        } catch (const EHttpException& e) {
            nested = std::to_string(e.code()) + " " + e.what();
        }
    });
    c.http.Get();
    EXPECT_EQ(nested, "1 HTTP component is busy");
    EXPECT_EQ(c.body, std::vector<std::string>{"x"});
}

}  // namespace
