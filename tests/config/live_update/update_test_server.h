// A small HTTP server on 127.0.0.1 (a free port) for the live-update tests. It logs every
// request and answers each from a table of scenarios set by the test; anything not in the table
// gets a 404 with an HTML body, except the statistic address, which answers 200.
#ifndef KESTRELON_TESTS_CONFIG_LIVE_UPDATE_UPDATE_TEST_SERVER_H
#define KESTRELON_TESTS_CONFIG_LIVE_UPDATE_UPDATE_TEST_SERVER_H

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;

namespace kestrelon::testing {

struct Scenario {
  int status = 200;
  QByteArray body;
  // The Content-Length header: the body's size unless given here; lengthHeader false sends none
  // (the closing connection ends the body).
  std::optional<QByteArray> contentLength;
  bool lengthHeader = true;
  // How the body goes out: all at once; or cut after this many bytes, the connection then
  // staying open and silent; or a piece of trickleBytes every trickleMs.
  std::optional<int> stallAfter;
  int trickleBytes = 0;
  int trickleMs = 0;
  bool neverAnswer = false;  // reads the request and stays silent
};

class UpdateTestServer : public QObject {
  Q_OBJECT

 public:
  UpdateTestServer();

  // "127.0.0.1:port", the form the update server setting takes.
  std::string Host() const;

  // The answer to a method and a target ("GET", "/downloads/updates/kestrelon.ver").
  void Answer(const std::string& method, const std::string& target, Scenario scenario);
  // A component as the update server offers it: HEAD and GET of its path.
  void Offer(const std::string& path, const QByteArray& bytes);

  // Every request in arrival order, as "METHOD target".
  std::vector<std::string> requests;

 signals:
  // A request has arrived ("METHOD target"): its client now waits for the answer.
  void requested(const std::string& request);

 private:
  void OnConnection();
  void Serve(QTcpSocket* socket, const std::string& method, const std::string& target);
  Scenario Find(const std::string& method, const std::string& target) const;

  QTcpServer server_;
  std::map<std::string, Scenario> scenarios_;
};

}  // namespace kestrelon::testing

#endif
