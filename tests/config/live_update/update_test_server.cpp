/*
 * A loopback HTTP server that answers each request from a table the test fills in. QTcpServer
 * listens on port 0, and each connection gathers bytes until the blank line that ends the headers.
 * It then splits method and target out of the request line, logs them and emits requested, and
 * answers from the scenario stored under "METHOD target". A target with no entry gets a 404 HTML
 * page, except targets starting with "/support/kesvirus.php?", which get the default Scenario: 200
 * and an empty body. An answer goes out whole, is cut off and left hanging, is trickled by a
 * timer, or never comes.
 */
#include "update_test_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace kestrelon::testing {
namespace {

// Reason phrase for the status line; any code not listed here still gets a well-formed line with
// the generic word "Status".
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// disconnectFromHost lets Qt finish writing buffered bytes before it closes, so the body is not
// cut short.
void SendAndClose(QTcpSocket* socket, const QByteArray& bytes) {
  socket->write(bytes);
  socket->disconnectFromHost();
}

// Sends the body a piece at a time until it is all out.
void Trickle(QTcpSocket* socket, QByteArray body, int pieceBytes, int pauseMs) {
  // The timer is parented to the socket, so it dies with it. The shared_ptr keeps the remaining
  // bytes alive between ticks. Example: a 10-byte body with pieceBytes 4 goes out as 4, 4 and 2
  // bytes, and then the connection closes. The first piece waits one full pause.
  auto* timer = new QTimer(socket);
  auto rest = std::make_shared<QByteArray>(std::move(body));
  QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, rest, pieceBytes] {
    socket->write(rest->left(pieceBytes));
    rest->remove(0, pieceBytes);
    if (rest->isEmpty()) {
      timer->stop();
      socket->disconnectFromHost();
    }
  });
  timer->start(pauseMs);
}

}  // namespace

UpdateTestServer::UpdateTestServer() {
  // Port 0 lets the system pick a free port, which Host reads back from serverPort.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &UpdateTestServer::OnConnection);
}

std::string UpdateTestServer::Host() const {
  return "127.0.0.1:" + std::to_string(server_.serverPort());
}

void UpdateTestServer::Answer(const std::string& method, const std::string& target,
                              Scenario scenario) {
  // A second Answer for the same method and target replaces the first.
  scenarios_[method + " " + target] = std::move(scenario);
}

// Both entries carry the same body, so HEAD's Content-Length matches what GET sends, although
// Serve sends HEAD no body.
void UpdateTestServer::Offer(const std::string& path, const QByteArray& bytes) {
  Scenario offer;
  offer.body = bytes;
  Answer("HEAD", path, offer);
  Answer("GET", path, offer);
}

Scenario UpdateTestServer::Find(const std::string& method, const std::string& target) const {
  if (const auto it = scenarios_.find(method + " " + target); it != scenarios_.end()) {
    return it->second;
  }
  Scenario missing;
  // rfind at position 0 is a prefix test. The default Scenario means 200, an empty body and
  // Content-Length 0.
  if (target.rfind("/support/kesvirus.php?", 0) == 0) return missing;
  missing.status = 404;
  missing.body = "<html><body><h1>404 Not Found</h1></body></html>";
  return missing;
}

void UpdateTestServer::OnConnection() {
  // One newConnection signal can stand for several waiting sockets, so all of them are taken.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto request = std::make_shared<QByteArray>();
    // The socket is the lambda's context object as well, so deleting it on disconnect also drops
    // the handler and the request buffer it shares.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
      // After a request is served, the buffer is cut to end at the blank line, so any later bytes
      // on this connection are ignored and no connection is answered twice.
      if (request->endsWith("\r\n\r\n") && request->size() > 4) return;  // already served
      *request += socket->readAll();
      const auto end = request->indexOf("\r\n\r\n");
      if (end < 0) return;
      // Anything after the headers, such as a request body, is dropped; only the request line
      // matters.
      request->truncate(end + 4);
      // "GET /downloads/x HTTP/1.1" splits into words "GET" and "/downloads/x"; a line with fewer
      // than two words gets no answer.
      const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
      if (words.size() < 2) return;
      Serve(socket, words[0].toStdString(), words[1].toStdString());
    });
  }
}

void UpdateTestServer::Serve(QTcpSocket* socket, const std::string& method,
                             const std::string& target) {
  // The request is logged and signalled before the lookup, so requests that are never answered
  // still show in the log, and a listener can act while the client waits.
  requests.push_back(method + " " + target);
  emit requested(requests.back());
  const Scenario answer = Find(method, target);
  if (answer.neverAnswer) return;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + Reason(answer.status) +
                    "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
  // A contentLength override can claim a size other than the body really sent. With lengthHeader
  // false, only the close marks the end of the body.
  if (answer.lengthHeader) {
    head +=
        "Content-Length: " + answer.contentLength.value_or(QByteArray::number(answer.body.size())) +
        "\r\n";
  }
  head += "\r\n";
  if (method == "HEAD") {
    SendAndClose(socket, head);
  } else if (answer.stallAfter) {
    // stallAfter is checked before trickling. The connection keeps the head and the first bytes,
    // then stays open with nothing more written.
    socket->write(head + answer.body.left(*answer.stallAfter));
  } else if (answer.trickleBytes > 0) {
    socket->write(head);
    Trickle(socket, answer.body, answer.trickleBytes, answer.trickleMs);
  } else {
    SendAndClose(socket, head + answer.body);
  }
}

}  // namespace kestrelon::testing
