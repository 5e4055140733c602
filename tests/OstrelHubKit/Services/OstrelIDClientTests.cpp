// The identity client against a real HTTPS server on 127.0.0.1 standing in for the identity
// service, reached through the production transport. Sessions are kept in the in-memory store,
// and in one test in the secret store.
#include "IdentityTestServer.h"
#include "PrivateSessionBus.h"
#include "Services/InMemoryTokenPersistence.h"
#include "Services/KeychainTokenPersistence.h"
#include "Services/LoopbackReceiver.h"
#include "Services/MoonbaseError.h"
#include "Services/OstrelIDClient.h"
#include "Services/TransportError.h"
#include "TempDir.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Server = test::IdentityTestServer;
using httplib::Request;
using httplib::Response;

constexpr const char* profileJson =
    R"({"user":{"id":"u1","email":"ann@example.com"},"linkedEmails":["a@b.c"],"products":["p-synth"]})";
constexpr const char* reviewJson = R"({"id":"r1","productId":"p-synth","rating":5,"title":"Warm","body":"Lovely",
    "displayName":"Ann","verifiedPurchase":true,"hidden":true})";

void answer(Response& response, int status, const std::string& json) {
    response.status = status;
    response.set_content(json, "application/json");
}

// The sentence of the MoonbaseError a call throws, or "" when it succeeds.
template <class Call>
std::string failureOf(Call call) {
    try {
        call();
        return "";
    } catch (const MoonbaseError& error) {
        return error.what();
    }
}

const std::string unexpected = "Ostrel ID answered in a way the app did not expect. Try again later.";

class OstrelIDClientTest : public ::testing::Test {
protected:
    test::TempDir dir;
    Server server{dir / "tls"};
    std::shared_ptr<InMemoryTokenPersistence> persistence = std::make_shared<InMemoryTokenPersistence>();
    OstrelIDClient client{OstrelIDClient::apiBase(Server::host), OstrelIDClient::signInBase(Server::host),
                          server.transport(), persistence};

    void signIn(const std::string& token = "tok-1") { persistence->save({token, "", SessionTokens::Clock::now()}); }
    Server::Received last() {
        const auto all = server.received();
        return all.empty() ? Server::Received{} : all.back();
    }
};

TEST_F(OstrelIDClientTest, SignsInWithAnEmailedCodeTypedWithBlanks) {
    server.post("/id/auth/email/code/request", [](const Request&, Response& r) { answer(r, 200, "{}"); });
    server.post("/id/auth/email/code/complete", [](const Request&, Response& r) {
        answer(r, 200, R"({"token":"eyJhbGciOiJub25lIn0.eyJleHAiOjIwMDAwMDAwMDB9.sig"})");
    });
    server.get("/id/auth/me", [](const Request&, Response& r) { answer(r, 200, profileJson); });
    server.start();

    client.requestCode("ann+hub@example.com");
    const auto profile = client.completeCode("ann+hub@example.com", " 123 456\n");
    EXPECT_EQ(profile.user.email, "ann@example.com");
    EXPECT_EQ(profile.products, std::vector<std::string>{"p-synth"});

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(requests[0].body), nlohmann::json({{"email", "ann+hub@example.com"}}));
    EXPECT_EQ(nlohmann::json::parse(requests[1].body),
              nlohmann::json({{"email", "ann+hub@example.com"}, {"code", "123456"}}));
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("Accept"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), "Ostrel Hub (macOS)");
    }
    EXPECT_EQ(requests[1].header("Authorization"), "(none)");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer eyJhbGciOiJub25lIn0.eyJleHAiOjIwMDAwMDAwMDB9.sig");
    EXPECT_EQ(requests[2].header("Content-Type"), "(none)");
    const auto stored = persistence->load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->refreshToken, "");
    EXPECT_EQ(stored->expiresAt, SessionTokens::Clock::from_time_t(2000000000));
}

TEST_F(OstrelIDClientTest, BuildsTheBrowserAddressWithItsThreeQueryItemsInOrder) {
    const auto url = client.providerURL(OstrelIDProvider::github, "st-1", 49152, "ch_2-x");
    EXPECT_EQ(url.text(), "https://id.demo.test/auth/github/start?state=st-1&port=49152&hub_challenge=ch_2-x");
    EXPECT_EQ(id(OstrelIDProvider::apple), "apple");
    EXPECT_EQ(title(OstrelIDProvider::github), "GitHub");
    EXPECT_EQ(ostrelIDProviderFromId("google"), OstrelIDProvider::google);
    EXPECT_EQ(ostrelIDProviderFromId("GitHub"), std::nullopt);
}

TEST_F(OstrelIDClientTest, SignedOutOperationsFailBeforeSendingAnything) {
    server.start();
    EXPECT_FALSE(client.isSignedIn());
    const std::string signIn = "Sign in to continue.";
    EXPECT_EQ(failureOf([&] { client.profile(); }), signIn);
    EXPECT_EQ(failureOf([&] { client.sessions(); }), signIn);
    EXPECT_EQ(failureOf([&] { client.revokeSession("s1"); }), signIn);
    EXPECT_EQ(failureOf([&] { client.purchases(); }), signIn);
    EXPECT_EQ(failureOf([&] { client.myReview("p-synth"); }), signIn);
    EXPECT_EQ(failureOf([&] { client.postReview({.productId = "p", .rating = 4, .title = "T", .body = "B"}); }),
              signIn);
    // The draft is judged before the session is looked at.
    EXPECT_EQ(failureOf([&] { client.postReview({.productId = "p", .rating = 4, .title = " ", .body = "B"}); }),
              "Add a title.");
    client.signOut();
    EXPECT_EQ(server.arrivals(), 0u);
}

TEST_F(OstrelIDClientTest, A401DropsTheTokenAndTheStoredSession) {
    server.get("/id/auth/sessions", [](const Request&, Response& r) { answer(r, 401, "{}"); });
    server.start();
    signIn();
    EXPECT_TRUE(client.isSignedIn());
    EXPECT_EQ(failureOf([&] { client.sessions(); }), "Sign in to continue.");
    EXPECT_EQ(last().header("Authorization"), "Bearer tok-1");
    EXPECT_FALSE(persistence->load());
    EXPECT_FALSE(client.isSignedIn());
    EXPECT_EQ(failureOf([&] { client.profile(); }), "Sign in to continue.");
    EXPECT_EQ(server.arrivals(), 1u);
}

TEST_F(OstrelIDClientTest, ListsAndRevokesDevices) {
    server.get("/id/auth/sessions", [](const Request&, Response& r) {
        answer(r, 200,
               R"({"sessions":[{"id":"s1","label":"Studio Mac","current":true},{"id":"s2","label":"Laptop"}]})");
    });
    server.post("/id/auth/sessions/revoke", [](const Request&, Response& r) { answer(r, 200, "{}"); });
    server.start();
    signIn();
    const auto devices = client.sessions();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].current, true);
    EXPECT_EQ(devices[1].label, "Laptop");
    client.revokeSession("s2");
    EXPECT_EQ(nlohmann::json::parse(last().body), nlohmann::json({{"sessionId", "s2"}}));
    EXPECT_EQ(last().header("Authorization"), "Bearer tok-1");
}

TEST_F(OstrelIDClientTest, RefusesAddressesThatAreNotHttpsToItsHost) {
    server.start();
    signIn();
    OstrelIDClient plain(Url("http://id.demo.test/id"), Url("http://id.demo.test/auth"), server.transport(),
                         persistence);
    EXPECT_EQ(failureOf([&] { plain.profile(); }), "Refused to contact http://id.demo.test/id/auth/me.");
    EXPECT_EQ(failureOf([&] { plain.reviews("p1", std::nullopt, 10); }),
              "Refused to contact http://id.demo.test/id/reviews?product=p1&limit=10.");
    EXPECT_EQ(failureOf([&] { plain.exchange("c", "v"); }),
              "Refused to contact http://id.demo.test/auth/hub/exchange.");
    EXPECT_EQ(server.arrivals(), 0u);
    EXPECT_TRUE(plain.isSignedIn());
}

// The same with the session in the secret store, on the private bus of scripts/with-keyring.
TEST(OstrelIDClientKeychain, A401RemovesTheStoredItem) {
    OSTREL_REQUIRE_PRIVATE_SESSION_BUS();
    test::TempDir dir;
    Server server(dir / "tls");
    server.get("/id/auth/sessions", [](const Request&, Response& r) { answer(r, 401, ""); });
    server.start();
    // Test programs run side by side, so this one keeps to an account of its own.
    const auto account = std::string(KeychainTokenPersistence::identityAccount) + "-" + std::to_string(::getpid());
    auto keychain = std::make_shared<KeychainTokenPersistence>(KeychainTokenPersistence::serviceName, account);
    keychain->save({"tok-k", "", SessionTokens::Clock::now() + 1h});
    OstrelIDClient client(OstrelIDClient::apiBase(Server::host), OstrelIDClient::signInBase(Server::host),
                          server.transport(), keychain);
    EXPECT_EQ(failureOf([&] { client.sessions(); }), "Sign in to continue.");
    EXPECT_FALSE(keychain->item().read());
    EXPECT_FALSE(client.isSignedIn());
}

TEST_F(OstrelIDClientTest, ServiceRefusalsCarryTheServicesWords) {
    // Successive answers of the one route, in order.
    const std::vector<std::pair<int, std::string>> answers = {
        {429, R"({"error":"Too many requests from you"})"},
        {400, R"({"message":"Bad address","error":"bad_request"})"},
        {403, R"({"message":7})"},
        {500, ""},
        {200, R"({"purchases":[{"id":"o1","productId":"p-synth"}]})"},
    };
    std::atomic<size_t> next = 0;
    server.get("/id/auth/purchases", [&](const Request&, Response& r) {
        const auto& [status, body] = answers.at(next++);
        answer(r, status, body);
    });
    server.start();
    signIn();
    EXPECT_EQ(failureOf([&] { client.purchases(); }), "Ostrel ID returned 429. Too many requests from you");
    EXPECT_EQ(failureOf([&] { client.purchases(); }), "Ostrel ID returned 400. Bad address");
    EXPECT_EQ(failureOf([&] { client.purchases(); }), "Ostrel ID returned 403. Forbidden");
    EXPECT_EQ(failureOf([&] { client.purchases(); }), "Ostrel ID returned 500. Internal Server Error");
    EXPECT_EQ(failureOf([&] { client.purchases(); }),
              "Ostrel ID sent a response the app could not read. Missing value at purchases[0].status.");
    EXPECT_TRUE(client.isSignedIn());
}

TEST_F(OstrelIDClientTest, ExchangeCountsOnlyA200) {
    std::atomic<int> status = 201;
    server.post("/auth/hub/exchange", [&](const Request&, Response& r) { answer(r, status, R"({"qid":"tok-9"})"); });
    server.start();
    EXPECT_EQ(failureOf([&] { client.exchange("c1", "v1"); }), "Ostrel ID did not accept this sign-in. Try again.");
    EXPECT_FALSE(client.isSignedIn());
    EXPECT_FALSE(persistence->load());

    status = 200;
    client.exchange("c1", "v1");
    EXPECT_TRUE(client.isSignedIn());
    EXPECT_EQ(persistence->load()->accessToken, "tok-9");
    const auto request = last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json({{"code", "c1"}, {"verifier", "v1"}}));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "(none)");
}

TEST_F(OstrelIDClientTest, SignOutTellsTheServiceAndNeverFails) {
    server.post("/id/auth/signout", [](const Request&, Response& r) { answer(r, 503, ""); });
    server.start();
    signIn();
    client.signOut();
    EXPECT_FALSE(client.isSignedIn());
    EXPECT_FALSE(persistence->load());
    const auto request = last();
    EXPECT_EQ(request.target, "/id/auth/signout");
    EXPECT_EQ(request.body, "{}");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
}

TEST_F(OstrelIDClientTest, ReadsReviewsWithoutTheTokenAndPostsNormalizedDrafts) {
    const auto page = std::string(R"({"productId":"p-synth","summary":{"count":1,"average":5,"distribution":{"5":1}},
        "reviews":[)") +
                      reviewJson + R"(],"nextCursor":"c2"})";
    server.get("/id/reviews", [&](const Request&, Response& r) { answer(r, 200, page); });
    server.get("/id/reviews/mine", [](const Request&, Response& r) {
        answer(r, 200, R"({"eligible":true,"basis":"owner","review":{"id":"r1"}})");
    });
    server.post("/id/reviews", [](const Request&, Response& r) {
        answer(r, 200, std::string(R"({"created":true,"review":)") + reviewJson + "}");
    });
    server.start();
    signIn();

    const auto first = client.reviews("p-synth", std::nullopt, 10);
    EXPECT_EQ(last().target, "/id/reviews?product=p-synth&limit=10");
    EXPECT_EQ(last().header("Authorization"), "(none)");
    ASSERT_EQ(first.reviews.size(), 1u);
    EXPECT_EQ(first.reviews[0].hidden, true);
    EXPECT_EQ(first.nextCursor, "c2");
    client.reviews("p synth&x", "c2/=", 10);
    EXPECT_EQ(last().target, "/id/reviews?product=p%20synth%26x&limit=10&cursor=c2%2F%3D");

    // A review without its required members does not decode.
    EXPECT_EQ(failureOf([&] { client.myReview("p-synth"); }),
              "Ostrel ID sent a response the app could not read. Missing value at review.productId.");
    EXPECT_EQ(last().target, "/id/reviews/mine?product=p-synth");
    EXPECT_EQ(last().header("Authorization"), "Bearer tok-1");

    const auto posted = client.postReview(
        {.productId = "p-synth", .rating = 5, .title = " Warm\n", .body = "Lovely ", .displayName = "   "});
    EXPECT_TRUE(posted.created);
    EXPECT_EQ(posted.review.displayName, "Ann");
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(nlohmann::json::parse(last().body),
              nlohmann::json::parse(R"({"productId":"p-synth","rating":5,"title":"Warm","body":"Lovely"})"));
}

TEST_F(OstrelIDClientTest, RequestsRunSideBySide) {
    std::mutex lock;
    std::condition_variable arrived;
    int inFlight = 0;
    bool overlapped = false;
    server.get("/id/auth/me", [&](const Request&, Response& r) {
        std::unique_lock guard(lock);
        ++inFlight;
        arrived.notify_all();
        // Each answer waits for the other request: they only meet when the client does not
        // hold its lock around the network.
        overlapped |= arrived.wait_for(guard, 5s, [&] { return inFlight >= 2; });
        answer(r, 200, profileJson);
    });
    server.start();
    signIn();
    std::thread other([&] { client.profile(); });
    client.profile();
    other.join();
    EXPECT_TRUE(overlapped);
}

// The whole browser sign-in: the service's start page sends the browser to the loopback
// receiver, the receiver hands over the code, and the exchange proves the verifier.
TEST_F(OstrelIDClientTest, BrowserSignInRoundTrip) {
    std::mutex lock;
    std::string challenge;
    server.get("/auth/github/start", [&](const Request& q, Response& r) {
        const std::lock_guard guard(lock);
        challenge = q.get_param_value("hub_challenge");
        r.set_redirect("http://127.0.0.1:" + q.get_param_value("port") + "/cb?state=" + q.get_param_value("state") +
                           "&hub_code=one-time",
                       302);
    });
    server.post("/auth/hub/exchange", [&](const Request& q, Response& r) {
        const std::lock_guard guard(lock);
        const auto body = nlohmann::json::parse(q.body);
        const bool proven = body["code"] == "one-time" &&
                            LoopbackReceiver::challengeFor(body["verifier"].get<std::string>()) == challenge;
        answer(r, proven ? 200 : 400, R"({"qid":"tok-browser"})");
    });
    server.get("/id/auth/me", [](const Request&, Response& r) { answer(r, 200, profileJson); });
    server.start();

    LoopbackReceiver receiver;
    const auto port = receiver.start();
    const auto start = client.providerURL(OstrelIDProvider::github, receiver.state(), port, receiver.challenge());
    const auto redirect = server.transport()->send({.url = start});
    ASSERT_EQ(redirect.status, 302);
    const Url callback(redirect.header("Location").value_or(""));
    httplib::Client browser("127.0.0.1", port);
    const auto page = browser.Get(callback.pathAndQuery());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    const auto code = receiver.wait(10s).code;
    EXPECT_EQ(code, "one-time");
    client.exchange(code, receiver.verifier());
    EXPECT_EQ(persistence->load()->accessToken, "tok-browser");
    EXPECT_EQ(client.profile().user.id, "u1");
    EXPECT_EQ(last().header("Authorization"), "Bearer tok-browser");
}

// A redirect is never followed, so it is never a success either, whatever its body holds.
TEST_F(OstrelIDClientTest, RedirectsFailEveryCallAsUnexpectedAnswers) {
    const auto redirect = [](const std::string& body) {
        return [body](const Request&, Response& r) {
            answer(r, 302, body);
            r.set_header("Location", "https://elsewhere.demo.test/");
        };
    };
    server.post("/id/auth/email/code/request", redirect("{}"));
    server.post("/id/auth/email/code/complete", redirect(R"({"token":"tok-redirected"})"));
    server.get("/id/auth/me", redirect(profileJson));
    server.get("/id/auth/sessions", redirect(R"({"sessions":[]})"));
    server.post("/id/auth/sessions/revoke", redirect("{}"));
    server.get("/id/auth/purchases", redirect(R"({"purchases":[]})"));
    server.get("/id/reviews", redirect(R"({"productId":"p","summary":{"count":0,"average":0},"reviews":[]})"));
    server.get("/id/reviews/mine", redirect(R"({"eligible":true})"));
    server.post("/id/reviews", redirect(std::string(R"({"created":true,"review":)") + reviewJson + "}"));
    server.post("/auth/hub/exchange", redirect(R"({"qid":"tok-redirected"})"));
    server.start();

    EXPECT_EQ(failureOf([&] { client.requestCode("ann@example.com"); }), unexpected);
    EXPECT_EQ(failureOf([&] { client.completeCode("ann@example.com", "123456"); }), unexpected);
    EXPECT_EQ(failureOf([&] { client.exchange("c1", "v1"); }), "Ostrel ID did not accept this sign-in. Try again.");
    EXPECT_FALSE(client.isSignedIn());
    EXPECT_FALSE(persistence->load());
    EXPECT_EQ(failureOf([&] { client.reviews("p", std::nullopt, 10); }), unexpected);
    signIn();
    OstrelIDClient signedIn{OstrelIDClient::apiBase(Server::host), OstrelIDClient::signInBase(Server::host),
                            server.transport(), persistence};
    EXPECT_EQ(failureOf([&] { signedIn.profile(); }), unexpected);
    EXPECT_EQ(failureOf([&] { signedIn.sessions(); }), unexpected);
    EXPECT_EQ(failureOf([&] { signedIn.revokeSession("s1"); }), unexpected);
    EXPECT_EQ(failureOf([&] { signedIn.purchases(); }), unexpected);
    EXPECT_EQ(failureOf([&] { signedIn.myReview("p"); }), unexpected);
    EXPECT_EQ(failureOf([&] { signedIn.postReview({.productId = "p", .rating = 4, .title = "T", .body = "B"}); }),
              unexpected);
    EXPECT_EQ(server.received().size(), 10u);
    EXPECT_TRUE(signedIn.isSignedIn()); // a redirect is not a refusal of the session
    try {
        signedIn.profile();
        ADD_FAILURE() << "a redirect was taken for a profile";
    } catch (const MoonbaseError& e) {
        EXPECT_EQ(e, MoonbaseError::unexpectedAnswer(302, MoonbaseError::Service::identity));
    }
}

// Completing a code takes two requests; both share the operation's deadline.
TEST(OstrelIDClientDeadline, TheCodeAndTheProfileShareOneDeadline) {
    test::TempDir dir;
    Server server(dir / "tls");
    const auto origin = Deadline::Clock::now();
    std::atomic<int> elapsedSeconds = 0;
    server.post("/id/auth/email/code/complete", [&](const Request&, Response& r) {
        elapsedSeconds += 50;
        answer(r, 200, R"({"token":"tok-2"})");
    });
    server.get("/id/auth/me", [](const Request&, Response& r) { answer(r, 200, profileJson); });
    server.start();
    auto persistence = std::make_shared<InMemoryTokenPersistence>();
    OstrelIDClient client(OstrelIDClient::apiBase(Server::host), OstrelIDClient::signInBase(Server::host),
                          server.transport(), persistence,
                          {.request = 60s, .operation = 40s, .now = [&] {
                               return origin + std::chrono::seconds(elapsedSeconds.load());
                           }});
    try {
        client.completeCode("ann@example.com", "123456");
        ADD_FAILURE() << "the profile was asked for after the deadline";
    } catch (const TransportError& e) {
        EXPECT_EQ(e, TransportError(TransportError::Kind::timedOut, Server::host, ""));
    }
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_EQ(persistence->load()->accessToken, "tok-2"); // the sign-in itself did complete
    EXPECT_EQ(client.profile().user.id, "u1");            // and a new operation has its own time
}

TEST_F(OstrelIDClientTest, ServerTextInSentencesIsCut) {
    const std::string flood(5 << 20, 'm');
    server.post("/id/auth/email/code/request",
                [&](const Request&, Response& r) { answer(r, 429, R"({"message":")" + flood + "\"}"); });
    server.start();
    EXPECT_EQ(failureOf([&] { client.requestCode("ann@example.com"); }),
              "Ostrel ID returned 429. " + flood.substr(0, MoonbaseError::maxTextCharacters) + "…");
}

} // namespace
} // namespace ostrel
