#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "http/Web.h"
#include "platform/PartialFile.h"
#include "tests/http/WebTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/RowName.h"

using http::TWeb;
using testsupport::ScriptedServer;

namespace {

// What the window's dialog would answer, and what it was asked.
struct ScriptedDialog {
    struct Answer {
        bool ok;
        std::string user, password;
    };
    std::vector<Answer> answers;
    std::vector<std::string> asked;  // "realm @ host"

    void attach(TWeb& web) {
        web.AuthorizationDialog = [this](TWeb*, const std::string& realm, const std::string& host,
                                         std::string& user, std::string& password) {
            asked.push_back(realm + " @ " + host);
            if (asked.size() > answers.size()) return false;
            const Answer& a = answers[asked.size() - 1];
            user = a.user;
            password = a.password;
            return a.ok;
        };
    }
};

std::string apr1Hash(const std::string& password) {
    QProcess p;
    p.start("openssl", {"passwd", "-apr1", QString::fromStdString(password)});
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toStdString();
}

void fetch(TWeb& web, const std::string& url) {
    web.Cancel();
    web.setURL(url);
    web.Retrieve();
    ASSERT_TRUE(webtest::waitForEnd(web));
}

}  // namespace

// A site behind Basic authorization, served by nginx with a generated password file.
class AuthAgainstNginx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        passwords = new QTemporaryDir();
        const std::string file = passwords->path().toStdString() + "/htpasswd";
        testsupport::writeFile(file, "alice:" + apr1Hash("s3cret") + "\n");
        nginx = new testsupport::NginxServer(
            "    location /members/ { auth_basic \"Members Area\"; auth_basic_user_file " + file +
            "; }\n"
            "    location /staff/ { auth_basic \"Staff\"; auth_basic_user_file " +
            file + "; }\n");
        started = nginx->start();
        if (!started) return;
        nginx->put("members/a.htm", "page a");
        nginx->put("members/b.htm", "page b");
        nginx->put("members/big.bin", webtest::randomBytes(100000, 3));
        nginx->put("staff/c.htm", "page c");
    }
    static void TearDownTestSuite() {
        delete nginx;
        delete passwords;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << nginx->error();
        TWeb::CredentialCache().clear();
        webtest::configureLikeEngine(web);
        log.attach(web);
        dialog.attach(web);
    }

    static QTemporaryDir* passwords;
    static testsupport::NginxServer* nginx;
    static bool started;
    TWeb web;
    webtest::EventLog log;
    ScriptedDialog dialog;
};

QTemporaryDir* AuthAgainstNginx::passwords = nullptr;
testsupport::NginxServer* AuthAgainstNginx::nginx = nullptr;
bool AuthAgainstNginx::started = false;

TEST_F(AuthAgainstNginx, ChallengeAsksOnceThenTheSameRealmUsesTheCachedCredentials) {
    dialog.answers = {{true, "alice", "s3cret"}};
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    EXPECT_EQ(web.StatusText(), "200 OK");
    EXPECT_EQ(log.body, "page a");
    EXPECT_EQ(web.Realm(), "Members Area");
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0], "Members Area @ 127.0.0.1");
    EXPECT_EQ(log.count("Disconnect"), 1);
    ASSERT_EQ(TWeb::CredentialCache().size(), 1u);
    EXPECT_EQ(TWeb::CredentialCache()[0],
              TWeb::credentialKey("Members Area", "127.0.0.1:" + std::to_string(nginx->port())) +
                  "|alice\x04s3cret");

    log = {};
    log.attach(web);
    fetch(web, nginx->baseUrl() + "/members/b.htm");
    EXPECT_EQ(web.StatusText(), "200 OK");
    EXPECT_EQ(log.body, "page b");
    EXPECT_EQ(dialog.asked.size(), 1u) << "the second request of the realm must not ask";
}

TEST_F(AuthAgainstNginx, AnotherRealmIsAskedForEvenAfterCachedCredentialsWereUsed) {
    dialog.answers = {{true, "alice", "s3cret"}, {true, "alice", "s3cret"}};
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    fetch(web, nginx->baseUrl() + "/members/b.htm");  // from the cache
    ASSERT_EQ(dialog.asked.size(), 1u);
    fetch(web, nginx->baseUrl() + "/staff/c.htm");
    EXPECT_EQ(web.StatusText(), "200 OK");
    ASSERT_EQ(dialog.asked.size(), 2u);
    EXPECT_EQ(dialog.asked[1], "Staff @ 127.0.0.1");
}

TEST_F(AuthAgainstNginx, CancelledDialogEndsTheRetrievalWithTheChallengeStatus) {
    dialog.answers = {{false, "", ""}};
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    EXPECT_FALSE(web.Retrieving());
    EXPECT_EQ(web.StatusText().substr(0, 3), "401");
    EXPECT_TRUE(log.body.empty());
    EXPECT_TRUE(TWeb::CredentialCache().empty());
    EXPECT_EQ(log.count("Disconnect"), 0);
}

TEST_F(AuthAgainstNginx, RefusedCredentialsAreForgottenAndAskedForAgain) {
    dialog.answers = {{true, "alice", "wrong"}, {true, "alice", "s3cret"}};
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    EXPECT_EQ(web.StatusText(), "200 OK");
    EXPECT_EQ(log.body, "page a");
    EXPECT_EQ(dialog.asked.size(), 2u);
    ASSERT_EQ(TWeb::CredentialCache().size(), 1u);
    EXPECT_NE(TWeb::CredentialCache()[0].find("s3cret"), std::string::npos);
}

TEST_F(AuthAgainstNginx, CredentialsThatKeepFailingEndAfterABoundedNumberOfAttempts) {
    dialog.answers.assign(10, {true, "alice", "wrong"});
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    EXPECT_EQ(web.StatusText().substr(0, 3), "401");
    EXPECT_EQ(dialog.asked.size(), static_cast<std::size_t>(TWeb::kMaxAuthorizationAttempts));
}

TEST_F(AuthAgainstNginx, CredentialsConfirmedAfterTheRetrievalWasCancelledServeTheNextRequest) {
    // A caller's watchdog cancels while the box is still open.
    web.AuthorizationDialog = [&](TWeb* sender, const std::string&, const std::string&,
                                  std::string& user, std::string& password) {
        sender->Cancel();
        user = "alice";
        password = "s3cret";
        dialog.asked.push_back("cancelled meanwhile");
        return true;
    };
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    EXPECT_EQ(web.StatusText().substr(0, 3), "401");
    EXPECT_TRUE(log.body.empty());
    dialog.attach(web);
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    EXPECT_EQ(web.StatusText(), "200 OK");
    EXPECT_EQ(log.body, "page a");
    EXPECT_EQ(dialog.asked.size(), 1u);
}

TEST_F(AuthAgainstNginx, HandlerThatAnswersItselfSkipsTheDialog) {
    int raised = 0;
    web.OnAuthorization = [&](TWeb* sender, const std::string& realm, bool& autoHandle) {
        ++raised;
        EXPECT_EQ(realm, "Members Area");
        EXPECT_TRUE(autoHandle);
        sender->setUserID("alice");
        sender->setPassword("s3cret");
        autoHandle = false;
    };
    fetch(web, nginx->baseUrl() + "/members/a.htm");
    EXPECT_EQ(web.StatusText(), "200 OK");
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(dialog.asked.empty());
}

TEST_F(AuthAgainstNginx, StoreFileReceivesTheBodyOfTheRepeatedRequest) {
    dialog.answers = {{true, "alice", "s3cret"}};
    const std::string store = webtest::tempPath("auth-store.bin");
    web.setStoreToFile(true);
    web.setStoreName(store);
    fetch(web, nginx->baseUrl() + "/members/big.bin");
    EXPECT_EQ(web.StatusText(), "200 OK");
    EXPECT_EQ(testsupport::readFile(store), webtest::randomBytes(100000, 3));
}

TEST_F(AuthAgainstNginx, HeldStoreFileKeepsOnlyTheBodyOfTheRepeatedRequest) {
    dialog.answers = {{true, "alice", "s3cret"}};
    const std::string final = webtest::tempPath("auth-held.bin");
    int error = 0;
    auto held = platform::PartialFile::create(final, error);
    ASSERT_TRUE(held);
    web.setStoreToFile(true);
    web.setStoreName(held->tempPath());
    web.setStoreFile(held.get());
    fetch(web, nginx->baseUrl() + "/members/big.bin");
    web.setStoreFile(nullptr);
    EXPECT_EQ(web.StatusText(), "200 OK");
    EXPECT_EQ(held->written(), 100000) << "nginx's 401 page went before the repeat";
    ASSERT_EQ(held->commit(), 0);
    EXPECT_EQ(testsupport::readFile(final), webtest::randomBytes(100000, 3));
}

TEST(WebAuthScripted, RepeatedRequestCarriesBasicCredentials) {
    TWeb::CredentialCache().clear();
    ScriptedServer server;
    // The first connection is challenged, the second (with credentials) served.
    server.send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"R\"\r\n\r\nno")
        .close();
    ASSERT_TRUE(server.start());
    TWeb web;
    webtest::configureLikeEngine(web);
    ScriptedDialog dialog;
    dialog.answers = {{true, "Aladdin", "open sesame"}};
    dialog.attach(web);
    fetch(web, server.baseUrl() + "/a.htm");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].find("Authorization"), std::string::npos);
    EXPECT_NE(
        server.requests()[1].find("\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"),
        std::string::npos);
    EXPECT_EQ(web.Realm(), "R");
}

TEST(WebAuthScripted, CredentialsOfOneServerAreNotSentToAnotherWithTheSameRealm) {
    ScriptedServer server;
    server.send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Restricted\"\r\n\r\n")
        .close();
    ASSERT_TRUE(server.start());
    // Credentials given earlier for the same realm text at another server.
    TWeb::CredentialCache() = {TWeb::credentialKey("Restricted", "127.0.0.2:80") +
                               "|u\x04elsewhere-secret"};
    TWeb web;
    webtest::configureLikeEngine(web);
    ScriptedDialog dialog;
    dialog.answers = {{false, "", ""}};
    dialog.attach(web);
    fetch(web, server.baseUrl() + "/a.htm");
    EXPECT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(TWeb::CredentialCache().size(), 1u);
}

TEST(WebAuthScripted, ChallengeOfAnotherSchemeIsNotAnsweredWithBasicCredentials) {
    TWeb::CredentialCache().clear();
    ScriptedServer server;
    server
        .send(
            "HTTP/1.0 401 Unauthorized\r\n"
            "WWW-Authenticate: Digest realm=\"R\", nonce=\"abc\", qop=\"auth\"\r\n\r\nbody")
        .close();
    ASSERT_TRUE(server.start());
    TWeb web;
    webtest::configureLikeEngine(web);
    ScriptedDialog dialog;
    dialog.answers = {{true, "u", "p"}};
    dialog.attach(web);
    bool raised = false;
    web.OnAuthorization = [&](TWeb*, const std::string&, bool&) { raised = true; };
    fetch(web, server.baseUrl() + "/a.htm");
    EXPECT_FALSE(raised);
    EXPECT_TRUE(dialog.asked.empty());
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(web.StatusText(), "401 Unauthorized");
    EXPECT_EQ(web.LastError(), "Unsupported authentication scheme");
    EXPECT_EQ(web.Realm(), "R");
}

TEST(WebAuthScripted, BasicChallengeIsPreferredAmongSeveral) {
    TWeb::CredentialCache().clear();
    ScriptedServer server;
    server
        .send(
            "HTTP/1.0 401 Unauthorized\r\n"
            "WWW-Authenticate: Negotiate\r\n"
            "WWW-Authenticate: Basic realm=\"B\"\r\n\r\n")
        .close();
    ASSERT_TRUE(server.start());
    TWeb web;
    webtest::configureLikeEngine(web);
    ScriptedDialog dialog;
    dialog.answers = {{false, "", ""}};
    dialog.attach(web);
    fetch(web, server.baseUrl() + "/a.htm");
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(web.Realm(), "B");
}

TEST(WebAuthScripted, WithoutADialogAChallengeEndsLikeACancel) {
    TWeb::CredentialCache().clear();
    ScriptedServer server;
    server.send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"R\"\r\n\r\n").close();
    ASSERT_TRUE(server.start());
    TWeb web;
    webtest::configureLikeEngine(web);
    fetch(web, server.baseUrl() + "/a.htm");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(web.StatusText(), "401 Unauthorized");
}

struct RealmCase {
    const char* value;
    const char* realm;
};

void PrintTo(const RealmCase& c, std::ostream* os) { *os << c.value; }

class ChallengeRealm : public ::testing::TestWithParam<RealmCase> {};

TEST_P(ChallengeRealm, IsReadFromTheChallengeValue) {
    EXPECT_EQ(http::challengeRealm(GetParam().value), GetParam().realm);
}

INSTANTIATE_TEST_SUITE_P(Values, ChallengeRealm,
                         ::testing::Values(RealmCase{"Basic realm=\"name\"", "name"},
                                           RealmCase{"Basic realm=\"two words\"", "two words"},
                                           RealmCase{"Basic realm=\"R\", charset=\"UTF-8\"", "R"},
                                           RealmCase{"Basic realm=token", "token"},
                                           RealmCase{"Basic realm=token, charset=x", "token"},
                                           RealmCase{"Basic realm=\"say \\\"hi\\\"\"",
                                                     "say \"hi\""},
                                           RealmCase{"Basic realm=\"unterminated", "unterminated"},
                                           RealmCase{"Basic realm=\"\"", ""},
                                           RealmCase{"Basic", ""}, RealmCase{"Basic realm=", ""}),
    [](const auto& info) { return support::RowName(info.index, info.param.value); });
