// The live update's HTTP client on Qt Network. Every request is asynchronous underneath; the
// "synchronous" ones wait for their answer in a local event loop, so the windows stay served.
//
// A request fails, and says why, on a network error, a status outside 200 to 299, a body over
// its size limit, a body shorter than its announced length, no byte for the idle time-out, no
// completion within the request time-out, or a cancel. Redirects are not followed: a 3xx
// status fails like any other that is not 2xx.
#ifndef KESTRELON_CONFIG_LIVE_UPDATE_HTTP_CLIENT_H
#define KESTRELON_CONFIG_LIVE_UPDATE_HTTP_CLIENT_H

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkReply;

namespace kestrelon::live_update {

class StagedFile;

struct TransferLimits {
  std::chrono::milliseconds idleTimeout{30'000};      // longest pause between two pieces of data
  std::chrono::milliseconds requestTimeout{900'000};  // a whole request, however it trickles
  int64_t maxComponentBytes = int64_t{256} << 20;     // a component body
  int64_t maxSmallBytes = int64_t{64} << 10;          // version file, signature record, replies
};

// Where a response body goes as it arrives.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // One piece of the body; false when it could not be kept, which fails the transfer.
  virtual bool Take(const QByteArray& piece) = 0;
  // The whole body has arrived; false when it could not be completed.
  virtual bool Complete() { return true; }
  // The transfer failed: whatever was kept is worthless.
  virtual void Abandon() {}
};

// What a response must be like to count as a success.
struct TransferRules {
  bool head = false;         // a HEAD: no body, and its length announces the GET's
  int64_t maxBytes = 0;      // the most body bytes taken
  bool requireBody = false;  // an empty body fails
};

// Told true when a request has gone out and waits for the server's answer, and false once the
// answer begins (its status line and headers) or the request ends without one. A server that
// takes the connection and says nothing keeps a request waiting until its time-out.
using WaitObserver = std::function<void(bool waiting)>;

// One request in flight. Its body goes to its sink as it arrives; it ends exactly once, with
// finished().
class Transfer : public QObject {
  Q_OBJECT

 public:
  // Takes the reply over. `onWait`, when given, hears that the request waits, at once, and when
  // the wait ends, exactly once.
  Transfer(QNetworkReply* reply, TransferRules rules, const TransferLimits& limits,
           std::unique_ptr<BodySink> sink, WaitObserver onWait = {});
  ~Transfer() override;

  bool Finished() const { return finished_; }
  bool Succeeded() const { return finished_ && failure_.empty(); }
  // Why it failed, in plain words ("HTTP status 404", "timed out"); empty on success.
  const std::string& Failure() const { return failure_; }
  int64_t Received() const { return received_; }
  // The raw "Content-Length" text of the response, when it announced one.
  const std::optional<QByteArray>& AnnouncedLength() const { return announcedLength_; }

  // Ends the transfer as cancelled (nothing happens once it has finished).
  void Cancel();
  // Ends the transfer as its idle time-out does (nothing happens once it has finished).
  void TimeOut();

  // Serves pending events until the transfer has finished. When the event loop is told to end
  // (the program quits) the transfer is cancelled instead, and the answer is false.
  bool Wait();

 signals:
  void progressed(qint64 received);
  void finished();

 private:
  void OnMetaData();
  void OnReadyRead();
  void OnFinished();
  void Fail(std::string why);
  void EndWait();
  // Ends the transfer now (from a timer or a caller).
  void Abort(std::string why);
  // Fails the transfer from inside one of the reply's signals; the abort follows at once after.
  void Reject(std::string why);

  QNetworkReply* reply_;  // a child of this transfer
  TransferRules rules_;
  std::unique_ptr<BodySink> sink_;
  WaitObserver onWait_;
  bool waiting_ = false;
  std::chrono::milliseconds idleTimeout_;
  QTimer idleTimer_;
  QTimer requestTimer_;
  int64_t received_ = 0;
  std::optional<QByteArray> announcedLength_;
  std::string failure_;
  bool finished_ = false;
};

struct FetchResult {
  bool ok = false;
  QByteArray body;
  std::string failure;  // empty when ok
};

struct SizeAnswer {
  bool ok = false;                          // the request itself succeeded
  std::optional<QByteArray> contentLength;  // the raw header text, when there is one
  std::string failure;
};

// The value of a "Content-Length" text: decimal digits between optional blanks, saturating at
// the largest 64-bit value; nothing when the text is not such a number.
std::optional<uint64_t> ContentLengthValue(const QByteArray& text);

// The transfers it starts must not outlive it.
class HttpClient {
 public:
  explicit HttpClient(TransferLimits limits = {});

  const TransferLimits& Limits() const { return limits_; }

  // GET into memory, waiting for the whole body (at most maxBytes).
  FetchResult Get(const std::string& url, int64_t maxBytes);
  // HEAD, waiting for the response headers.
  SizeAnswer Head(const std::string& url);
  // Starts a GET whose body is written into `target` as it arrives, up to maxComponentBytes;
  // an empty body fails. The transfer owns the file and removes it again unless the body
  // arrived completely; on success it is committed.
  std::unique_ptr<Transfer> StartDownload(const std::string& url,
                                          std::unique_ptr<StagedFile> target);

  // Told of every request's wait for its answer (Transfer's WaitObserver).
  void SetWaitObserver(WaitObserver observer) { waitObserver_ = std::move(observer); }

  // Waits for a download it started; false when the program began to end meanwhile.
  bool Await(Transfer& transfer);

  // True once a wait was cut short because the program is ending: nothing more is to be said.
  bool ProgramEnding() const { return programEnding_; }

  // Cancels every request still in flight, waiting ones included.
  void CancelAll();
  // Ends every request still in flight as its idle time-out would. Tests call it once their
  // server has gone silent on purpose, rather than race a short clock against a busy machine.
  void TimeOutAll();

 private:
  std::unique_ptr<Transfer> Start(const std::string& url, TransferRules rules,
                                  std::unique_ptr<BodySink> sink);
  void EndAll(void (Transfer::*end)());

  TransferLimits limits_;
  WaitObserver waitObserver_;
  QNetworkAccessManager manager_;
  std::vector<Transfer*> inFlight_;  // each removes itself when it is destroyed
  bool programEnding_ = false;
};

}  // namespace kestrelon::live_update

#endif
