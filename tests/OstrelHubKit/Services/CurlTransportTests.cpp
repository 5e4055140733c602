// The production transport against real HTTPS servers on 127.0.0.1. The servers present
// certificate chains made for the test; URLs keep their real host names and port 443 and reach
// the servers through the transport's connect-to map.
#include "LocalHttpsServer.h"
#include "Services/CurlTransport.h"
#include "Services/ServiceConfig.h"
#include "Services/TransportError.h"
#include "TempDir.h"
#include "TlsChains.h"

#include <atomic>
#include <future>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include <zlib.h>

namespace ostrel {
namespace {

using fixtures::TlsChain;
using fixtures::TlsChainOptions;
using fixtures::TlsKeyKind;
using namespace std::chrono_literals;

using TlsServer = test::LocalHttpsServer;
using test::Seen;

struct Fixture {
    test::TempDir dir;
    int chains = 0;

    TlsChain chain(TlsChainOptions options) { return fixtures::makeTlsChain(dir / std::to_string(chains++), options); }
};

std::unique_ptr<CurlTransport> transport(PinnedTrust trust, const TlsChain& trusted,
                                         std::map<std::string, std::string> connectTo,
                                         std::chrono::milliseconds timeout = 30s) {
    return std::make_unique<CurlTransport>(
        std::move(trust), CurlTransport::Options{.caBundle = trusted.root, .connectTo = connectTo, .timeout = timeout});
}

PinnedTrust pinning(const std::string& host, const std::string& pin) {
    return PinnedTrust{{{host, {pin}}}, {}};
}

// The kind of transport failure of a GET, or none when an answer came.
std::optional<TransportError::Kind> failureOf(HTTPTransport& transport, const std::string& url) {
    try {
        transport.send(HTTPRequest{.url = Url(url)});
        return std::nullopt;
    } catch (const TransportError& e) {
        return e.kind();
    }
}

void countRequests(TlsServer& server, std::atomic<int>& count) {
    server.routes().Get("/.*", [&](const httplib::Request&, httplib::Response& response) {
        ++count;
        response.set_content("ok", "text/plain");
    });
}

TEST(CurlTransport, SendsTheRequestAsGivenThroughAPinnedAuthority) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server(chain);
    Seen<httplib::Request> seen;
    server.routes().Patch("/api/customer/orders/7", [&](const httplib::Request& request, httplib::Response& response) {
        seen.update([&](httplib::Request& copy) {
            copy.headers = request.headers;
            copy.body = request.body;
        });
        response.status = 201;
        response.set_header("X-Answer", "yes");
        response.set_content(R"({"id":"7"})", "application/json");
    });
    server.start();

    auto config = ServiceConfig::production();
    config.storeApiHost = "store.demo.test";
    config.storePins = {chain.intermediatePin}; // neither the leaf nor the root
    config.caBundle = chain.root;
    config.connectTo = {{"store.demo.test", server.address()}};
    CurlTransport transport(config.pinnedTrust(), CurlTransport::Options::from(config));

    const auto response = transport.send({.url = Url("https://store.demo.test/api/customer/orders/7?checkout=true"),
                                          .method = "PATCH",
                                          .headers = {{"x-mb-cors", "1"}},
                                          .body = "{}"});
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"id":"7"})");
    EXPECT_EQ(response.header("x-answer"), "yes");
    const auto received = seen.get();
    EXPECT_EQ(received.body, "{}");
    EXPECT_EQ(received.headers.count("x-mb-cors"), 1u);
    for (const char* added : {"Accept", "Content-Type", "Expect", "Cookie", "Authorization", "User-Agent"})
        EXPECT_EQ(received.headers.count(added), 0u) << added;
}

TEST(CurlTransport, RefusesChainsWithoutAPinnedKey) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test", "assets.demo.test"}});
    const auto stranger = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server(chain);
    std::atomic<int> requests = 0;
    countRequests(server, requests);
    server.start();
    const std::map<std::string, std::string> route{{"store.demo.test", server.address()},
                                                   {"assets.demo.test", server.address()}};

    auto wrongPin = transport(pinning("store.demo.test", stranger.rootPin), chain, route);
    EXPECT_EQ(failureOf(*wrongPin, "https://store.demo.test/"), TransportError::Kind::notTrusted);
    // A host without any pins can never be reached, however good its chain.
    auto unpinned = transport(pinning("store.demo.test", chain.rootPin), chain, route);
    EXPECT_EQ(failureOf(*unpinned, "https://assets.demo.test/"), TransportError::Kind::notTrusted);
    auto emptySet = transport(PinnedTrust{{{"store.demo.test", {}}}, {}}, chain, route);
    EXPECT_EQ(failureOf(*emptySet, "https://store.demo.test/"), TransportError::Kind::notTrusted);
    EXPECT_EQ(requests, 0);

    try {
        wrongPin->send({.url = Url("https://store.demo.test/")});
        ADD_FAILURE() << "no error";
    } catch (const TransportError& e) {
        EXPECT_STREQ(e.what(), "The server store.demo.test could not be trusted, so nothing was sent to it.");
        EXPECT_FALSE(e.detail().empty());
    }
}

TEST(CurlTransport, RefusesWhatTheSystemRejectsEvenWithAPinnedKey) {
    Fixture f;
    const auto expired = f.chain({.hostNames = {"store.demo.test"}, .expiredLeaf = true});
    const auto misnamed = f.chain({.hostNames = {"other.demo.test"}});
    const auto untrusted = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer expiredServer(expired), misnamedServer(misnamed), untrustedServer(untrusted);
    for (auto* server : {&expiredServer, &misnamedServer, &untrustedServer})
        server->start();

    auto toExpired =
        transport(pinning("store.demo.test", expired.rootPin), expired, {{"store.demo.test", expiredServer.address()}});
    EXPECT_EQ(failureOf(*toExpired, "https://store.demo.test/"), TransportError::Kind::notTrusted);
    auto toMisnamed = transport(pinning("store.demo.test", misnamed.rootPin), misnamed,
                                {{"store.demo.test", misnamedServer.address()}});
    EXPECT_EQ(failureOf(*toMisnamed, "https://store.demo.test/"), TransportError::Kind::notTrusted);
    // Pinned, but its root is not among the trusted authorities: pins only narrow trust.
    auto toUntrusted = transport(pinning("store.demo.test", untrusted.rootPin), expired,
                                 {{"store.demo.test", untrustedServer.address()}});
    EXPECT_EQ(failureOf(*toUntrusted, "https://store.demo.test/"), TransportError::Kind::notTrusted);
}

TEST(CurlTransport, SuffixPinsCoverSubdomainsButNotTheDomain) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"bucket.files.demo.test", "files.demo.test"}});
    TlsServer server(chain);
    std::atomic<int> requests = 0;
    countRequests(server, requests);
    server.start();
    auto downloads = transport(PinnedTrust{{}, {{"files.demo.test", {chain.rootPin}}}}, chain,
                               {{"bucket.files.demo.test", server.address()}, {"files.demo.test", server.address()}});

    EXPECT_EQ(downloads->send({.url = Url("https://Bucket.Files.Demo.Test/release.zip")}).body, "ok");
    EXPECT_EQ(failureOf(*downloads, "https://files.demo.test/release.zip"), TransportError::Kind::notTrusted);
    EXPECT_EQ(requests, 1);
}

TEST(CurlTransport, KeysOfUnknownShapeNeverMatch) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"},
                                .rootKey = TlsKeyKind::rsa3072,
                                .intermediateKey = TlsKeyKind::ecP521,
                                .leafKey = TlsKeyKind::rsa3072});
    TlsServer server(chain);
    server.start();
    auto every =
        transport(PinnedTrust{{{"store.demo.test", {chain.rootPin, chain.intermediatePin, chain.leafPin}}}, {}}, chain,
                  {{"store.demo.test", server.address()}});
    EXPECT_EQ(failureOf(*every, "https://store.demo.test/"), TransportError::Kind::notTrusted);
}

TEST(CurlTransport, ReturnsRedirectsWithoutFollowingThem) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test", "elsewhere.demo.test"}});
    TlsServer first(chain), second(chain);
    first.routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("https://elsewhere.demo.test/target", 301);
    });
    first.routes().Get(
        "/found", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/moved", 302); });
    std::atomic<int> secondRequests = 0;
    countRequests(second, secondRequests);
    first.start();
    second.start();
    auto both =
        transport(PinnedTrust{{{"store.demo.test", {chain.rootPin}}, {"elsewhere.demo.test", {chain.rootPin}}}, {}},
                  chain, {{"store.demo.test", first.address()}, {"elsewhere.demo.test", second.address()}});

    const auto moved = both->send({.url = Url("https://store.demo.test/moved")});
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.header("Location"), "https://elsewhere.demo.test/target");
    EXPECT_EQ(both->send({.url = Url("https://store.demo.test/found")}).status, 302);
    EXPECT_EQ(secondRequests, 0);
}

TEST(CurlTransport, NeverAnswersAuthenticationChallenges) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server(chain);
    std::atomic<int> requests = 0, authorised = 0;
    server.routes().Get("/.*", [&](const httplib::Request& request, httplib::Response& response) {
        ++requests;
        authorised += request.has_header("Authorization") ? 1 : 0;
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"store\"");
    });
    server.start();
    auto store = transport(pinning("store.demo.test", chain.rootPin), chain, {{"store.demo.test", server.address()}});
    EXPECT_EQ(store->send({.url = Url("https://ann:secret@store.demo.test/me")}).status, 401);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(authorised, 0);
}

TEST(CurlTransport, NeverSendsCookiesBack) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server(chain);
    std::atomic<int> withCookie = 0;
    server.routes().Get("/.*", [&](const httplib::Request& request, httplib::Response& response) {
        withCookie += request.has_header("Cookie") ? 1 : 0;
        response.set_header("Set-Cookie", "session=abc; Path=/; Secure");
        response.set_content("ok", "text/plain");
    });
    server.start();
    auto store = transport(pinning("store.demo.test", chain.leafPin), chain, {{"store.demo.test", server.address()}});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store->send({.url = Url("https://store.demo.test/page")}).header("set-cookie"),
                  "session=abc; Path=/; Secure");
    EXPECT_EQ(withCookie, 0);
}

TEST(CurlTransport, GivesUpOnAStalledServerAtItsTimeLimit) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server(chain);
    std::promise<void> release;
    const auto released = release.get_future().share();
    server.routes().Get("/slow", [released](const httplib::Request&, httplib::Response& response) {
        released.wait();
        response.set_content("late", "text/plain");
    });
    server.start();
    auto store =
        transport(pinning("store.demo.test", chain.rootPin), chain, {{"store.demo.test", server.address()}}, 300ms);
    EXPECT_EQ(failureOf(*store, "https://store.demo.test/slow"), TransportError::Kind::timedOut);
    // A request's own limit takes the place of the transport's.
    auto patient =
        transport(pinning("store.demo.test", chain.rootPin), chain, {{"store.demo.test", server.address()}}, 60s);
    try {
        patient->send({.url = Url("https://store.demo.test/slow"), .timeout = 300ms});
        ADD_FAILURE() << "expected the request's own limit to end it";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::timedOut);
    }
    release.set_value();
    // libcurl would read a zero limit as none.
    EXPECT_THROW(transport(pinning("store.demo.test", chain.rootPin), chain, {}, 0ms), std::invalid_argument);
}

TEST(CurlTransport, RefusesPlainHttpAndClosedPorts) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"}});
    std::string closed;
    {
        TlsServer gone(chain); // a port that was free a moment ago and is closed again
        gone.start();
        closed = gone.address();
    }
    auto store = transport(pinning("store.demo.test", chain.rootPin), chain, {{"store.demo.test", closed}});
    EXPECT_EQ(failureOf(*store, "http://store.demo.test/"), TransportError::Kind::failed);
    EXPECT_EQ(failureOf(*store, "https://store.demo.test/"), TransportError::Kind::cannotConnect);
}

TEST(CurlTransport, ReusesConnectionsBetweenCalls) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server(chain);
    Seen<std::vector<int>> seen;
    server.routes().Get("/.*", [&](const httplib::Request& request, httplib::Response& response) {
        seen.update([&](std::vector<int>& ports) { ports.push_back(request.remote_port); });
        response.set_content("ok", "text/plain");
    });
    server.start();
    auto store = transport(pinning("store.demo.test", chain.rootPin), chain, {{"store.demo.test", server.address()}});
    for (int i = 0; i < 3; ++i)
        store->send({.url = Url("https://store.demo.test/x")});
    const auto clientPorts = seen.get();
    ASSERT_EQ(clientPorts.size(), 3u);
    EXPECT_EQ(clientPorts[0], clientPorts[1]);
    EXPECT_EQ(clientPorts[1], clientPorts[2]);
}

TEST(CurlTransport, ServesManyThreadsAtOnce) {
    Fixture f;
    const auto chain = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server(chain);
    std::atomic<int> requests = 0;
    countRequests(server, requests);
    server.start();
    auto store = transport(pinning("store.demo.test", chain.rootPin), chain, {{"store.demo.test", server.address()}});
    std::atomic<int> answered = 0;
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                answered += store->send({.url = Url("https://store.demo.test/x")}).body == "ok" ? 1 : 0;
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(answered, 30);
    EXPECT_EQ(requests, 30);
}

// Holds server handlers until it opens, at the latest when it goes away. Declared after the
// server, so the handlers are let go before the server waits for them.
struct Gate {
    std::promise<void> opener;
    std::shared_future<void> opened = opener.get_future().share();
    bool open = false;

    void release() {
        if (!std::exchange(open, true))
            opener.set_value();
    }
    ~Gate() { release(); }
};

// An answer of `size` bytes of "x" at `path`, with its length announced or sent in chunks.
void serveBody(TlsServer& server, const std::string& path, std::size_t size, bool chunked) {
    server.routes().Get(path, [size, chunked](const httplib::Request&, httplib::Response& response) {
        if (!chunked)
            return response.set_content(std::string(size, 'x'), "text/plain");
        response.set_chunked_content_provider("text/plain", [size](std::size_t, httplib::DataSink& sink) {
            const std::string half(size / 2, 'x');
            sink.write(half.data(), half.size());
            const std::string rest(size - half.size(), 'x');
            sink.write(rest.data(), rest.size());
            sink.done();
            return true;
        });
    });
}

// `size` zero bytes, gzip-compressed.
std::string gzippedZeros(std::size_t size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string zeros(1 << 20, '\0');
    std::string out(deflateBound(&stream, static_cast<uLong>(size)), '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    for (std::size_t left = size; left > 0;) {
        const auto piece = std::min(left, zeros.size());
        left -= piece;
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(piece);
        deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

struct LimitFixture {
    Fixture f;
    TlsChain chain = f.chain({.hostNames = {"store.demo.test"}});
    TlsServer server{chain};
    Gate gate; // after the server: opened before the server stops

    std::unique_ptr<CurlTransport> start() {
        server.start();
        return transport(pinning("store.demo.test", chain.rootPin), chain, {{"store.demo.test", server.address()}});
    }
};

TEST(CurlTransport, AcceptsBodiesUpToTheRequestsLimitAndRefusesOneByteMore) {
    LimitFixture limits;
    for (const bool chunked : {false, true}) {
        const std::string prefix = chunked ? "/chunked" : "/announced";
        serveBody(limits.server, prefix + "/at", 1000, chunked);
        serveBody(limits.server, prefix + "/over", 1001, chunked);
    }
    auto store = limits.start();
    for (const std::string prefix : {"/chunked", "/announced"}) {
        SCOPED_TRACE(prefix);
        const auto at = store->send({.url = Url("https://store.demo.test" + prefix + "/at"), .maxBodyBytes = 1000});
        EXPECT_EQ(at.body, std::string(1000, 'x'));
        try {
            store->send({.url = Url("https://store.demo.test" + prefix + "/over"), .maxBodyBytes = 1000});
            ADD_FAILURE() << "a body one byte over the limit was accepted";
        } catch (const TransportError& e) {
            EXPECT_EQ(e, TransportError(TransportError::Kind::tooLarge, "store.demo.test", ""));
            EXPECT_STREQ(e.what(), "The answer from store.demo.test was too large, so the app stopped reading it.");
            EXPECT_FALSE(e.detail().empty());
        }
    }
}

TEST(CurlTransport, TheDefaultLimitIsEightMebibytes) {
    LimitFixture limits;
    serveBody(limits.server, "/at", HTTPRequest::defaultMaxBodyBytes, false);
    serveBody(limits.server, "/over", HTTPRequest::defaultMaxBodyBytes + 1, true);
    auto store = limits.start();
    EXPECT_EQ(store->send({.url = Url("https://store.demo.test/at")}).body.size(), std::size_t{8} << 20);
    EXPECT_EQ(failureOf(*store, "https://store.demo.test/over"), TransportError::Kind::tooLarge);
}

TEST(CurlTransport, RefusesAnAnnouncedLengthBeyondTheLimitBeforeReadingTheBody) {
    LimitFixture limits;
    const auto opened = limits.gate.opened;
    // Two gibibytes announced; the body would only begin once the gate opens, so a transport
    // that waited for it would run into its time limit instead.
    limits.server.routes().Get("/huge", [opened](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(std::size_t{2} << 30, "application/json",
                                      [opened](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          opened.wait();
                                          return sink.write("{", 1);
                                      });
    });
    limits.server.start();
    auto store = transport(pinning("store.demo.test", limits.chain.rootPin), limits.chain,
                           {{"store.demo.test", limits.server.address()}}, 20s);
    EXPECT_EQ(failureOf(*store, "https://store.demo.test/huge"), TransportError::Kind::tooLarge);
}

TEST(CurlTransport, StopsReadingAnEndlessAnswerAtTheLimit) {
    LimitFixture limits;
    std::atomic<std::size_t> sent = 0;
    limits.server.routes().Get("/endless", [&sent](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [&sent](std::size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, ' ');
            while (sink.write(block.data(), block.size())) // until the client goes away
                sent += block.size();
            return false;
        });
    });
    auto store = limits.start();
    EXPECT_EQ(failureOf(*store, "https://store.demo.test/endless"), TransportError::Kind::tooLarge);
    EXPECT_GE(sent.load(), HTTPRequest::defaultMaxBodyBytes - 64 * 1024);
}

// A compressed transfer coding is never asked for, so it is never inflated: a small answer
// cannot grow into a huge one on the way in.
TEST(CurlTransport, RefusesTransferCodingsItNeverAskedFor) {
    LimitFixture limits;
    const auto bomb = gzippedZeros(std::size_t{64} << 20); // 64 MiB once inflated, 64 KiB on the wire
    ASSERT_LT(bomb.size(), 128u * 1024);
    for (const std::string coding : {"gzip", "deflate, gzip"})
        limits.server.routes().Get("/" + coding.substr(0, 4), [&bomb, coding](const httplib::Request&,
                                                                              httplib::Response& response) {
            response.set_header("Transfer-Encoding", coding);
            response.set_chunked_content_provider("application/json", [&bomb](std::size_t, httplib::DataSink& sink) {
                sink.write(bomb.data(), bomb.size());
                sink.done();
                return true;
            });
        });
    serveBody(limits.server, "/plain", 100, true);
    auto store = limits.start();
    EXPECT_EQ(failureOf(*store, "https://store.demo.test/gzip"), TransportError::Kind::unacceptable);
    EXPECT_EQ(failureOf(*store, "https://store.demo.test/defl"), TransportError::Kind::unacceptable);
    // Plain chunks are still read.
    EXPECT_EQ(store->send({.url = Url("https://store.demo.test/plain")}).body, std::string(100, 'x'));
}

TEST(CurlTransport, EndsARequestWhenItsStopIsRequested) {
    LimitFixture limits;
    const auto opened = limits.gate.opened;
    std::promise<void> arrived;
    std::atomic<int> requests = 0;
    limits.server.routes().Get("/stalled", [&, opened](const httplib::Request&, httplib::Response& response) {
        if (++requests == 1)
            arrived.set_value();
        opened.wait();
        response.set_content("late", "text/plain");
    });
    auto store = limits.start();

    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(store->send({.url = Url("https://store.demo.test/stalled"), .stop = early.get_token()}), Cancelled);
    EXPECT_EQ(requests, 0);

    std::stop_source later;
    auto call = std::async(std::launch::async, [&] {
        store->send({.url = Url("https://store.demo.test/stalled"), .stop = later.get_token()});
    });
    arrived.get_future().wait();
    later.request_stop();
    EXPECT_THROW(call.get(), Cancelled);
}

} // namespace
} // namespace ostrel
