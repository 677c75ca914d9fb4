#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/QMURLConnection.h"
#include "platform/QMURLSession.h"
#include "support/QMDefaultPortGuard.h"
#include "support/QMLeftoverCheckedTest.h"
#include "support/QMRecordingConnectionDelegate.h"
#include "support/QMURLStubRegistry.h"
#include "veyrakit/QMDiagnosticCollectors.h"
#include "veyrakit/platform/QMRunLoop.h"
#include "veyrakit/platform/QMTimer.h"

namespace veyrakit {

namespace {

// Accepts one connection on 127.0.0.1, keeps the request's bytes exactly as they arrived and
// answers 204.
class RawOneShotServer {
  public:
    RawOneShotServer() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), len);
        listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawOneShotServer() {
        thread_.join();
        close(fd_);
    }
    int port = 0;
    std::string received;

  private:
    void serve() {
        const int client = accept(fd_, nullptr, nullptr);
        char buffer[4096];
        while (!complete()) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string answer = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n";
        send(client, answer.data(), answer.size(), 0);
        close(client);
    }
    bool complete() const {
        const auto end = received.find("\r\n\r\n");
        const auto length = received.find("Content-Length: ");
        return end != std::string::npos && length != std::string::npos &&
               received.size() >= end + 4 + std::stoul(received.substr(length + 16));
    }
    int fd_;
    std::thread thread_;
};

class URLLoadingTest : public QMLeftoverCheckedTest {
  protected:
    void SetUp() override {
        QMLeftoverCheckedTest::SetUp();
        QMURLStubRegistry::shared().disable();
        QMRunLoop::setMainRunLoop(QMDefaultPortGuard::guardedLoop());
        port = server.bind_to_any_port("127.0.0.1");
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // stop() before the accept loop has started would be lost, and join() would wait forever.
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void TearDown() override {
        expectNothingLeftBehind({QMRunLoop::mainRunLoop().get()});
        // Loops first: their libcurl connection caches hold keep-alive sockets the server would
        // otherwise wait out.
        QMURLSession::sharedSession()->shutdown();
        QMRunLoop::setMainRunLoop(nullptr);
        server.stop();
        serverThread.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    std::shared_ptr<QMRecordingConnectionDelegate> load(const std::string& target,
                                                        const std::string& method = "GET",
                                                        double timeout = 0) {
        auto request = QMURLRequest::requestWithURL(QMURL::URLWithString(target));
        request->setHTTPMethod(method);
        request->setTimeoutInterval(timeout);
        auto delegate = std::make_shared<QMRecordingConnectionDelegate>();
        QMURLConnection::connectionWithRequest(request, delegate);
        EXPECT_TRUE(QMRunLoop::mainRunLoop()->runUntil([&] { return delegate->done; }, 20'000));
        return delegate;
    }

    // Event kinds without their (wall clock) times.
    static std::vector<std::string> kinds(const QMRecordingConnectionDelegate& d) {
        std::vector<std::string> out;
        for (const auto& e : d.events) {
            const std::string kind = e.substr(0, e.rfind(" @"));
            if (kind.rfind("data ", 0) != 0 || out.empty() || out.back() != "data") {
                out.push_back(kind.rfind("data ", 0) == 0 ? "data" : kind);
            }
        }
        return out;
    }

    httplib::Server server;
    std::thread serverThread;
    int port = 0;
};

TEST_F(URLLoadingTest, StatusHeadersAndAChunkedBodyArriveInOrder) {
    server.Get("/chunks", [](const httplib::Request&, httplib::Response& res) {
        res.status = 203;
        res.set_header("X-Answer", "42");
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            static const char* parts[] = {"alpha", "beta", "gamma"};
            const std::string part = parts[offset == 0 ? 0 : offset == 5 ? 1 : 2];
            sink.write(part.data(), part.size());
            if (offset + part.size() == 14) {
                sink.done();
            }
            return true;
        });
    });
    auto delegate = load(url("/chunks"));
    EXPECT_EQ(kinds(*delegate), (std::vector<std::string>{"response 203", "data", "finish"}));
    EXPECT_EQ(delegate->body, "alphabetagamma");
    EXPECT_EQ(delegate->response->valueForHTTPHeaderField("x-answer"), std::optional<std::string>("42"));
    EXPECT_EQ(delegate.use_count(), 1);
}

TEST_F(URLLoadingTest, TheSuiteFailsATestThatReachesAFixedDefaultPort) {
    // Where a test that forgot to point the session events stream at its own server would post;
    // whatever listens there on the developer's machine is never reached.
    const std::string forgotten = QMDiagnosticCollectors::sessionEventsURLForServerHost("http://127.0.0.1");
    std::shared_ptr<QMRecordingConnectionDelegate> refused;
    EXPECT_NONFATAL_FAILURE(refused = load(forgotten, "POST"),
                            "the test reached a fixed default port: " + forgotten);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(refused->error->code(), NSURLErrorCannotConnectToHost);
    EXPECT_EQ(load(url("/ok"))->error, nullptr);
}

TEST_F(URLLoadingTest, ServerErrorStillDeliversItsBodyAndFinishes) {
    server.Post("/player/report", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{\"error\":\"boom\"}", "application/json");
    });
    auto delegate = load(url("/player/report"), "POST");
    EXPECT_EQ(kinds(*delegate), (std::vector<std::string>{"response 500", "data", "finish"}));
    EXPECT_EQ(delegate->body, "{\"error\":\"boom\"}");
}

TEST_F(URLLoadingTest, TransportFailuresMapToURLErrorCodes) {
    server.Get("/reset", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            sink.write("0123456789", 10);
            return offset == 0;  // gives up after the first chunk: the socket closes mid-body
        });
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1'000));
        res.set_content("late", "text/plain");
    });
    // A port that was just free: bound, then closed again without listening.
    const int closedPort = [] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        close(fd);
        return static_cast<int>(ntohs(addr.sin_port));
    }();

    auto refused = load("http://127.0.0.1:" + std::to_string(closedPort) + "/player/init", "POST");
    EXPECT_EQ(kinds(*refused), (std::vector<std::string>{"fail -1004"}));
    EXPECT_EQ(refused->error->localizedDescription(), "Could not connect to the server.");
    EXPECT_EQ(refused.use_count(), 1);

    auto reset = load(url("/reset"));
    EXPECT_EQ(kinds(*reset), (std::vector<std::string>{"response 200", "data", "fail -1005"}));

    auto timedOut = load(url("/slow"), "GET", 0.2);
    EXPECT_EQ(kinds(*timedOut), (std::vector<std::string>{"fail -1001"}));
}

// A self-signed certificate for 127.0.0.1 that no trust store knows.
constexpr const char* kUntrustedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgIT5HFYgkdZpwoyZl
2fliv+eLVR7Le0oKIWYPlMP0I0yhRANCAATlY70GiRxyVJbrlTsn2gqse6uCBxN8
0bQa6d+25si7oJGLH3l3N9J/XPpUgQKjAumJEXKuxXXGUM80yx/LeCkj
-----END PRIVATE KEY-----
)";
constexpr const char* kUntrustedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBjzCCATagAwIBAgIUDqdXTSq6tPBCwrioiIJjFQwGuDkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTEyMTExMDY0M1oYDzIxMjYxMDI4
MTEwNjQzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATlY70GiRxyVJbrlTsn2gqse6uCBxN80bQa6d+25si7oJGLH3l3N9J/
XPpUgQKjAumJEXKuxXXGUM80yx/LeCkjo2QwYjAdBgNVHQ4EFgQUNbyQY1kRiFyI
DcSdH5hXjApQeU0wHwYDVR0jBBgwFoAUNbyQY1kRiFyIDcSdH5hXjApQeU0wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC
IDja37Hs35/1ok8JjnPD32I+o/L8HgCdOssKDTKh8LmZAiAXtruIh9hrRvg64ZND
OjQBtXa9GFjqdFQ4bc8ZGsZaJg==
-----END CERTIFICATE-----
)";

TEST_F(URLLoadingTest, HTTPSRefusesAnUntrustedCertificate) {
    char dir[] = "/tmp/veyrakit-tls-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string keyPath = std::string(dir) + "/key.pem";
    const std::string certPath = std::string(dir) + "/cert.pem";
    std::ofstream(keyPath) << kUntrustedKey;
    std::ofstream(certPath) << kUntrustedCertificate;
    httplib::SSLServer tls(certPath.c_str(), keyPath.c_str());
    tls.Get("/x",
            [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int tlsPort = tls.bind_to_any_port("127.0.0.1");
    std::thread tlsThread([&] { tls.listen_after_bind(); });
    while (!tls.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto delegate = load("https://127.0.0.1:" + std::to_string(tlsPort) + "/x");
    QMRunLoop::setMainRunLoop(nullptr);
    tls.stop();
    tlsThread.join();
    std::filesystem::remove_all(dir);
    EXPECT_EQ(kinds(*delegate), (std::vector<std::string>{"fail -1202"}));
    EXPECT_EQ(delegate->body, "");
}

TEST_F(URLLoadingTest, MethodHeadersAndBodyGoOutExactlyAsGiven) {
    RawOneShotServer raw;
    const std::string body(2'000, 'x');  // large enough that a client would normally ask to continue
    auto request = QMURLRequest::requestWithURL(
        QMURL::URLWithString("http://127.0.0.1:" + std::to_string(raw.port) + "/r"));
    request->setHTTPMethod("PUT");
    request->setValue("iosApp/5.0 (iPhone; CPU iOS 17.0 like Mac OS X)", "User-Agent");
    request->setValue("text/plain", "Content-Type");
    request->setValue("2000", "Content-Length");
    request->setValue("", "X-Empty");
    request->setValue("application/json", "content-type");  // replaces in place
    request->setHTTPBody(body);
    auto delegate = std::make_shared<QMRecordingConnectionDelegate>();
    QMURLConnection::connectionWithRequest(request, delegate);
    ASSERT_TRUE(QMRunLoop::mainRunLoop()->runUntil([&] { return delegate->done; }, 20'000));
    EXPECT_EQ(kinds(*delegate), (std::vector<std::string>{"response 204", "finish"}));
    EXPECT_EQ(raw.received, "PUT /r HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(raw.port) +
                                "\r\nUser-Agent: iosApp/5.0 (iPhone; CPU iOS 17.0 like Mac OS X)\r\n"
                                "Content-Type: application/json\r\nContent-Length: 2000\r\nX-Empty:\r\n\r\n" +
                                body);
}

TEST_F(URLLoadingTest, VirtualClockHoldsStillWhileARealRequestIsInFlight) {
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("done", "text/plain");
    });
    auto virtualLoop = std::make_shared<QMVirtualRunLoop>();
    QMRunLoop::setMainRunLoop(virtualLoop);
    const int64_t start = virtualLoop->nowMillis();
    auto delegate = std::make_shared<QMRecordingConnectionDelegate>();
    QMTimer::scheduledTimerWithTimeInterval(
        1.0,
        [&](QMTimer&) { delegate->events.push_back("timer @" + std::to_string(virtualLoop->nowMillis())); },
        false);
    QMURLConnection::connectionWithRequest(QMURLRequest::requestWithURL(QMURL::URLWithString(url("/slow"))),
                                           delegate);
    virtualLoop->advanceBy(5'000);
    const std::string t0 = " @" + std::to_string(start);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"response 200" + t0, "data done" + t0, "finish" + t0,
                                        "timer @" + std::to_string(start + 1'000)}));
    EXPECT_EQ(virtualLoop->nowMillis(), start + 5'000);
    EXPECT_EQ(virtualLoop->transferCount(), 0u);
}

// A data task of the shared session holds the virtual clock too, until its completion has run on
// the worker: a once-a-second post cannot be overtaken by the next second.
TEST_F(URLLoadingTest, VirtualClockWaitsForASharedSessionTaskToComplete) {
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("done", "text/plain");
    });
    auto virtualLoop = std::make_shared<QMVirtualRunLoop>();
    QMRunLoop::setMainRunLoop(virtualLoop);
    const int64_t start = virtualLoop->nowMillis();
    std::atomic<int64_t> completedAt{0};
    int64_t timerAt = 0;
    QMTimer::scheduledTimerWithTimeInterval(
        1.0, [&](QMTimer&) { timerAt = virtualLoop->nowMillis(); }, false);
    QMURLSession::sharedSession()
        ->dataTaskWithURL(QMURL::URLWithString(url("/slow")),
                          [&](const std::optional<std::string>&, const std::shared_ptr<QMHTTPURLResponse>&,
                              const std::shared_ptr<QMError>&) { completedAt = virtualLoop->nowMillis(); })
        ->resume();
    EXPECT_EQ(virtualLoop->outsideWorkCount(), 1u);
    virtualLoop->advanceBy(5'000);
    EXPECT_EQ(completedAt.load(), start);
    EXPECT_EQ(timerAt, start + 1'000);
    EXPECT_EQ(virtualLoop->outsideWorkCount(), 0u);
}

TEST_F(URLLoadingTest, SharedSessionCompletesOnItsWorkerAndRestartsAfterShutdown) {
    server.Post("/veyrakit/", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("got " + req.body, "text/plain");
    });
    auto session = QMURLSession::sharedSession();
    const auto mainThread = std::this_thread::get_id();
    for (int round = 0; round < 2; ++round) {
        std::optional<std::string> data;
        long status = 0;
        bool onWorker = false;
        auto request = QMURLRequest::requestWithURL(QMURL::URLWithString(url("/veyrakit/")));
        request->setHTTPMethod("POST");
        request->setHTTPBody("{\"n\":" + std::to_string(round) + "}");
        session
            ->dataTaskWithRequest(
                request,
                [&](const std::optional<std::string>& d, const std::shared_ptr<QMHTTPURLResponse>& r,
                    const std::shared_ptr<QMError>&) {
                    data = d;
                    status = r ? r->statusCode() : 0;
                    onWorker = std::this_thread::get_id() != mainThread;
                })
            ->resume();
        session->waitForIdle();
        EXPECT_EQ(data, "got {\"n\":" + std::to_string(round) + "}");
        EXPECT_EQ(status, 200);
        EXPECT_TRUE(onWorker);
        session->shutdown();
    }
}

}  // namespace

}  // namespace veyrakit
