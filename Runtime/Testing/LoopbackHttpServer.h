/*
 * Serves HTTP over loopback sockets from inside the test process. The constructor opens the
 * listener and starts an acceptor thread, which gives each connection a worker. The worker reads
 * requests in a loop, records them and passes them to the handler or streamer. The lists of open
 * sockets, workers and requests are shared between threads under one mutex. Destruction ends the
 * acceptor first, then shuts the sockets down to wake the workers, and joins them last.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: an ephemeral port, one thread
// per connection, each request answered by the test's handler with a whole raw
// response (or cut short to break it), or written piece by piece by a streaming
// handler (trickles, stalls, resets). Nothing leaves the machine; it accepts a
// bounded number of connections, every read has a deadline, and destruction
// closes what is still open, so no test waits on it for ever.
//
//   LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) {
//       return r.path == "/a" ? "HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n" : "...";
//   });
//   std::string url = server.Url("/a");                   // "http://127.0.0.1:<port>/a"
//   std::vector<LoopbackHttpServer::Request> seen = server.Requests();
//
//   LoopbackHttpServer slow(LoopbackHttpServer::Streamer([](const auto& r, const auto& send) {
//       send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
//       while (send("x")) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // false once closed
//   }));
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string method, target, path, query;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Compares names without regard to case and returns the first match. The pointer leads
        // into `headers`, so it is valid only while the request lives unchanged.
        const std::string* Header(const char* name) const
        {
            for (const auto& h : headers)
                if (Lower(h.first) == Lower(name))
                    return &h.second;
            return nullptr;
        }
    };
    // Runs on the connection's worker thread, so several calls may overlap. State it captures
    // needs its own locking and must outlive the server.
    typedef std::function<std::string(const Request&)> Handler;
    // send() returns false once the connection is closed or the server stops.
    typedef std::function<bool(const std::string&)> Send;
    typedef std::function<void(const Request&, const Send& send)> Streamer;
    enum
    {
        kMaxConnections = 4096,
        kReadTimeoutSeconds = 20
    };

    explicit LoopbackHttpServer(Handler handler) : m_Handler(std::move(handler)) { Start(); }
    explicit LoopbackHttpServer(Streamer streamer) : m_Streamer(std::move(streamer)) { Start(); }

private:
    void Start()
    {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, which getsockname reads back below.
        address.sin_port = 0;
        int yes = 1;
        setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_Listener, 16);
        socklen_t length = sizeof(address);
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        // Started last, when the listener and port are set. Start runs in the constructor body, so
        // the mutex and stop flag the thread uses are already constructed.
        m_Acceptor = std::thread([this] { Accept(); });
    }

public:
    ~LoopbackHttpServer()
    {
        m_Stop.store(true);
        // Wakes an accept that is still blocking; it then fails and the acceptor thread returns.
        shutdown(m_Listener, SHUT_RDWR);
        close(m_Listener);
        // Once the acceptor is joined, no further worker or socket can be added to the lists
        // emptied below.
        m_Acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // Makes a blocked recv return, so a worker need not sit out its read timeout.
            for (int fd : m_Open)
                shutdown(fd, SHUT_RDWR);
            // Moved out so that the joins happen without the lock. Each worker takes the lock on
            // its way out, and joining while holding it would deadlock.
            workers.swap(m_Workers);
        }
        for (std::thread& t : workers)
            t.join();
    }

    int Port() const { return m_Port; }
    // Joins the text as it is, so the path has to bring its own leading slash.
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    // Returns a copy made under the lock, so a test can go through it while connections are still
    // being served.
    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Requests;
    }

    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

private:
    void Accept()
    {
        // The limit counts all connections over the server's life, not those open at one time.
        for (int accepted = 0; !m_Stop.load() && accepted < kMaxConnections; ++accepted)
        {
            const int client = accept(m_Listener, nullptr, nullptr);
            if (client < 0)
                return;
            // Applies to each recv by itself, not to the whole request. On expiry recv fails, the
            // read helpers return false and the connection is closed.
            timeval timeout{kReadTimeoutSeconds, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Open.push_back(client);
            m_Workers.emplace_back([this, client] { Serve(client); });
        }
    }

    // A recv may bring more than one line, and the surplus stays in `buffer` for the next read.
    // After "GET /a HTTP/1.1\r\nHost: x\r\n" the first line is returned and "Host: x\r\n" remains.
    // All reads of one connection must therefore share the same buffer.
    static bool ReadLine(int fd, std::string& buffer, std::string& line)
    {
        for (;;)
        {
            const size_t end = buffer.find("\r\n");
            if (end != std::string::npos)
            {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, size_t(n));
        }
    }
    // Uses up buffered bytes before it receives more, and appends to `out`, so successive chunks
    // gather into one body. On failure `out` is left as it was.
    static bool ReadBytes(int fd, std::string& buffer, size_t count, std::string& out)
    {
        while (buffer.size() < count)
        {
            char chunk[4096];
            const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, size_t(n));
        }
        out.append(buffer, 0, count);
        buffer.erase(0, count);
        return true;
    }

    void Serve(int fd)
    {
        std::string buffer, line;
        while (ReadLine(fd, buffer, line))
        {
            Request request;
            // Splits at the first and last space: "GET /a?x=1 HTTP/1.1" gives method "GET", target
            // "/a?x=1", path "/a" and query "x=1". A line with fewer than two spaces ends the
            // connection.
            const size_t first = line.find(' '), second = line.rfind(' ');
            if (first == std::string::npos || second == first)
                break;
            request.method = line.substr(0, first);
            request.target = line.substr(first + 1, second - first - 1);
            const size_t question = request.target.find('?');
            request.path = request.target.substr(0, question);
            request.query = question == std::string::npos ? "" : request.target.substr(question + 1);
            bool ok = true;
            while ((ok = ReadLine(fd, buffer, line)) && !line.empty())
            {
                const size_t colon = line.find(':');
                if (colon != std::string::npos)
                    request.headers.emplace_back(line.substr(0, colon),
                                                 line.substr(line.find_first_not_of(' ', colon + 1)));
            }
            if (!ok)
                break;
            if (const std::string* length = request.Header("Content-Length"))
                ok = ReadBytes(fd, buffer, size_t(std::atol(length->c_str())), request.body);
            else if (const std::string* encoding = request.Header("Transfer-Encoding"))
            {
                // Each round reads a hexadecimal size line, that many bytes and the closing line
                // break; "1a" announces 26 bytes. A size of zero ends the body.
                while (ok && Lower(*encoding) == "chunked" && (ok = ReadLine(fd, buffer, line)))
                {
                    const size_t size = size_t(std::strtoul(line.c_str(), nullptr, 16));
                    std::string crlf;
                    ok = (size == 0 || ReadBytes(fd, buffer, size, request.body)) && ReadBytes(fd, buffer, 2, crlf);
                    if (size == 0)
                        break;
                }
            }
            if (!ok)
                break;
            {
                // Recorded before the answer is sent, so a client that has its response can rely
                // on finding the request in Requests().
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Requests.push_back(request);
            }
            if (m_Streamer)
            {
                bool open = true, sent = false;
                m_Streamer(request,
                           [&](const std::string& bytes)
                           {
                               // Once false, `open` stays false and nothing more is sent; a
                               // partial write counts as closed too. MSG_NOSIGNAL turns a write to
                               // a closed peer into an error instead of a SIGPIPE that would end
                               // the test process.
                               open = open && !m_Stop.load() &&
                                      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
                               sent = true;
                               return open;
                           });
                if (!open || !sent)
                    break; // nothing sent: a reset
                // The connection stays open for another request, so the streamed bytes must let
                // the client tell where the response ends.
                continue;
            }
            const std::string response = m_Handler(request);
            if (response.empty())
                break; // a broken response: the connection just closes
            send(fd, response.data(), response.size(), MSG_NOSIGNAL);
        }
        {
            // The socket leaves the list before it is closed. Afterwards the system may reuse its
            // number, and the destructor could shut down an unrelated descriptor.
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Open.erase(std::remove(m_Open.begin(), m_Open.end(), fd), m_Open.end());
        }
        close(fd);
    }

    // Each constructor sets just one of these two; Serve uses the streamer if there is one and the
    // handler otherwise.
    Handler m_Handler;
    Streamer m_Streamer;
    std::vector<int> m_Open;
    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Acceptor;
    mutable std::mutex m_Lock;
    // Finished threads stay here until the destructor joins them.
    std::vector<std::thread> m_Workers;
    std::vector<Request> m_Requests;
};
