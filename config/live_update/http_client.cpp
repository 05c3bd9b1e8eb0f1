/*
 * Each request becomes a Transfer that owns its QNetworkReply: the reply's signals pass the body
 * to a sink (memory, a staged file, or nothing for a HEAD) while an idle timer and a whole-request
 * timer watch it. Every way of ending leads into OnFinished, which runs once, settles the reason,
 * completes or abandons the sink and emits finished. Only the first failure reason is kept.
 * HttpClient starts transfers, keeps the ones in flight so that CancelAll and TimeOutAll can end
 * them, and waits for them in a local event loop.
 */
#include "http_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <limits>

#include "platform/boundary_guard.h"
#include "staged_file.h"
#include "ui/widgets/event_wait.h"

namespace kestrelon::live_update {
namespace {

// Appends into the caller's array; Abandon empties it, so a failed Get returns no partial body.
class MemorySink : public BodySink {
 public:
  explicit MemorySink(QByteArray& body) : body_(body) {}
  bool Take(const QByteArray& piece) override {
    body_ += piece;
    return true;
  }
  void Abandon() override { body_.clear(); }

 private:
  QByteArray& body_;
};

// A write that fails makes the transfer reject; success commits the file, failure discards it.
class StagedFileSink : public BodySink {
 public:
  explicit StagedFileSink(std::unique_ptr<StagedFile> file) : file_(std::move(file)) {}
  bool Take(const QByteArray& piece) override {
    return file_->Write(
        std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
  }
  bool Complete() override { return file_->Commit(); }
  void Abandon() override { file_->Discard(); }

 private:
  std::unique_ptr<StagedFile> file_;
};

// A HEAD response has no body to keep.
class NoBody : public BodySink {
 public:
  bool Take(const QByteArray&) override { return true; }
};

// Both ends included: 200 and 299 succeed, 300 fails.
bool IsSuccessStatus(int status) { return status >= 200 && status <= 299; }

// For example, 30000 ms gives "30 s" and 1500 ms gives "1500 ms".
std::string Seconds(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

std::optional<uint64_t> ContentLengthValue(const QByteArray& text) {
  // Blanks around the digits are accepted; an empty or blank-only text is no number.
  const QByteArray digits = text.trimmed();
  if (digits.isEmpty()) return std::nullopt;
  uint64_t value = 0;
  constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // The check is the same as value * 10 + digit exceeding the maximum, so a twenty-five-digit
    // text stays at the maximum instead of wrapping.
    value = value > (most - digit) / 10 ? most : value * 10 + digit;
  }
  return value;
}

Transfer::Transfer(QNetworkReply* reply, TransferRules rules, const TransferLimits& limits,
                   std::unique_ptr<BodySink> sink, WaitObserver onWait)
    : reply_(reply),
      rules_(rules),
      sink_(std::move(sink)),
      onWait_(std::move(onWait)),
      idleTimeout_(limits.idleTimeout) {
  // As a child the reply is deleted together with the transfer.
  reply_->setParent(this);
  idleTimer_.setSingleShot(true);
  idleTimer_.setInterval(limits.idleTimeout);
  requestTimer_.setSingleShot(true);
  requestTimer_.setInterval(limits.requestTimeout);
  connect(&idleTimer_, &QTimer::timeout, this,
          GuardedSlot("Transfer idle time-out", this, &Transfer::TimeOut));
  connect(&requestTimer_, &QTimer::timeout, this,
          GuardedSlot("Transfer request time-out", [this, whole = limits.requestTimeout] {
            Abort("timed out (not complete within " + Seconds(whole) + ")");
          }));
  connect(reply, &QNetworkReply::metaDataChanged, this,
          GuardedSlot("Transfer::OnMetaData", this, &Transfer::OnMetaData));
  connect(reply, &QNetworkReply::readyRead, this,
          GuardedSlot("Transfer::OnReadyRead", this, &Transfer::OnReadyRead));
  connect(reply, &QNetworkReply::finished, this,
          GuardedSlot("Transfer::OnFinished", this, &Transfer::OnFinished));
  idleTimer_.start();
  requestTimer_.start();
  // The wait starts with the request, so the observer hears true before the constructor returns.
  waiting_ = true;
  if (onWait_) onWait_(true);
  // A reply can be over before we got to listen (a refused address, say).
  if (reply->isFinished()) {
    // Queued, so the caller gets the transfer and can connect to finished before it ends.
    QTimer::singleShot(0, this, GuardedSlot("Transfer::OnFinished", this, &Transfer::OnFinished));
  }
}

Transfer::~Transfer() {
  // Disconnected first, so the abort below cannot call back into a transfer being destroyed.
  reply_->disconnect(this);
  if (!reply_->isFinished()) reply_->abort();
  // An unfinished transfer leaves nothing behind: its sink is abandoned, a staged file discarded.
  if (!finished_) sink_->Abandon();
  Guarded("Transfer::~Transfer", [this] { EndWait(); });
}

void Transfer::EndWait() {
  if (!waiting_) return;
  waiting_ = false;
  if (onWait_) onWait_(false);
}

void Transfer::Fail(std::string why) {
  // First reason wins: for example, an idle time-out after "HTTP status 404" still reports the
  // status.
  if (failure_.empty()) failure_ = std::move(why);
}

void Transfer::Abort(std::string why) {
  if (finished_) return;
  if (!why.empty()) Fail(std::move(why));
  // The abort's finished signal runs OnFinished at once; the check below covers a reply that had
  // already finished.
  if (!reply_->isFinished()) reply_->abort();  // emits finished at once
  if (!finished_) OnFinished();
}

void Transfer::Reject(std::string why) {
  Fail(std::move(why));
  // Qt does not take an abort from inside the reply's own signals well: it comes just after.
  QMetaObject::invokeMethod(
      this, [this] { Abort({}); }, Qt::QueuedConnection);
}

void Transfer::Cancel() { Abort("cancelled"); }

void Transfer::TimeOut() { Abort("timed out (no data for " + Seconds(idleTimeout_) + ")"); }

bool Transfer::Wait() {
  // The local loop ends on finished; a transfer already finished ends it before it starts.
  ui::EventWait wait;
  wait.EndOn(this, &Transfer::finished);
  if (finished_) wait.Done();
  // A false Run means the loop was told to quit, so the transfer is cancelled and the caller
  // learns the program is ending.
  if (wait.Run() || finished_) return true;
  Abort("cancelled (the program is ending)");
  return false;
}

void Transfer::OnMetaData() {
  if (finished_) return;
  // Headers count as data for the idle timer, and they end the wait for the server's answer.
  idleTimer_.start();
  EndWait();
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && !IsSuccessStatus(status.toInt())) {
    // Qt ends such a reply with an error of its own; an abort in between only confuses it.
    Fail("HTTP status " + std::to_string(status.toInt()));
    return;
  }
  if (!reply_->hasRawHeader("Content-Length")) return;
  announcedLength_ = reply_->rawHeader("Content-Length");
  const auto announced = ContentLengthValue(*announcedLength_);
  // Only a GET is checked: for example, with a limit of 65536 a Content-Length of 70000 is
  // rejected before any body arrives.
  if (!rules_.head && announced && *announced > static_cast<uint64_t>(rules_.maxBytes)) {
    Reject("announced " + std::to_string(*announced) + " bytes, over the limit of " +
           std::to_string(rules_.maxBytes));
  }
}

void Transfer::OnReadyRead() {
  if (finished_) return;
  idleTimer_.start();
  const QByteArray piece = reply_->readAll();
  if (piece.isEmpty()) return;
  received_ += piece.size();
  // Counted before the failure check, so an error page is held to the same limit.
  if (received_ > rules_.maxBytes) {
    Reject("more than " + std::to_string(rules_.maxBytes) + " bytes");
    return;
  }
  // The body of a failed answer (an error page) is dropped.
  if (!failure_.empty()) return;
  if (!sink_->Take(piece)) {
    Reject("cannot write what arrived");
    return;
  }
  // Reported only for pieces the sink kept.
  emit progressed(received_);
}

void Transfer::OnFinished() {
  if (finished_) return;
  if (reply_->isOpen()) OnReadyRead();  // what arrived with the end (an aborted reply is closed)
  if (failure_.empty()) {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto announced =
        announcedLength_ ? ContentLengthValue(*announcedLength_) : std::optional<uint64_t>();
    // The checks run in this order, so a short body is reported first, for example "body shorter
    // than announced (100 of 200 bytes)".
    if (!rules_.head && announced && *announced != static_cast<uint64_t>(received_)) {
      Fail("body shorter than announced (" + std::to_string(received_) + " of " +
           std::to_string(*announced) + " bytes)");
    } else if (reply_->error() != QNetworkReply::NoError) {
      Fail(reply_->errorString().toStdString());
    } else if (!status.isValid()) {
      Fail("no HTTP response");
    } else if (!IsSuccessStatus(status.toInt())) {
      Fail("HTTP status " + std::to_string(status.toInt()));
    } else if (rules_.requireBody && received_ == 0) {
      Fail("empty body");
    }
  }
  // Complete is asked only of a successful transfer; if it fails, the transfer fails and the sink
  // is abandoned after all.
  if (failure_.empty() && !sink_->Complete()) Fail("cannot write what arrived");
  if (!failure_.empty()) sink_->Abandon();
  // Set before the signal, so listeners see Finished and Succeeded as final.
  finished_ = true;
  idleTimer_.stop();
  requestTimer_.stop();
  EndWait();
  emit finished();
}

HttpClient::HttpClient(TransferLimits limits) : limits_(limits) {}

std::unique_ptr<Transfer> HttpClient::Start(const std::string& url, TransferRules rules,
                                            std::unique_ptr<BodySink> sink) {
  QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url)));
  // Manual policy means a 3xx answer is not followed and fails as a non-2xx status; AlwaysNetwork
  // skips any cache.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = rules.head ? manager_.head(request) : manager_.get(request);
  // Each transfer takes a copy of the observer set at its start; a later SetWaitObserver does not
  // reach it.
  auto transfer = std::make_unique<Transfer>(reply, rules, limits_, std::move(sink), waitObserver_);
  Transfer* tracked = transfer.get();
  inFlight_.push_back(tracked);
  // The manager lives as long as the client, so the look-up ends with it.
  QObject::connect(tracked, &QObject::destroyed, &manager_,
                   GuardedSlot("HttpClient: transfer gone",
                               [this, tracked] { std::erase(inFlight_, tracked); }));
  return transfer;
}

bool HttpClient::Await(Transfer& transfer) {
  if (transfer.Wait()) return true;
  // Remembered, so Closing() on the window ends the road without another word.
  programEnding_ = true;
  return false;
}

void HttpClient::CancelAll() { EndAll(&Transfer::Cancel); }

void HttpClient::TimeOutAll() { EndAll(&Transfer::TimeOut); }

void HttpClient::EndAll(void (Transfer::*end)()) {
  // Ending one ends a wait, whose owner may then destroy other transfers: work on a copy.
  const std::vector<Transfer*> running = inFlight_;
  for (Transfer* transfer : running) {
    // A transfer destroyed while an earlier one was ended is no longer in the list and is skipped.
    if (std::find(inFlight_.begin(), inFlight_.end(), transfer) != inFlight_.end()) {
      (transfer->*end)();
    }
  }
}

FetchResult HttpClient::Get(const std::string& url, int64_t maxBytes) {
  FetchResult result;
  // Not a HEAD, limited to maxBytes, and an empty body is allowed.
  const auto transfer =
      Start(url, {false, maxBytes, false}, std::make_unique<MemorySink>(result.body));
  Await(*transfer);
  // The answer of Await is not needed here: a cancelled transfer has not succeeded, and
  // ProgramEnding keeps the rest.
  result.ok = transfer->Succeeded();
  result.failure = transfer->Failure();
  return result;
}

SizeAnswer HttpClient::Head(const std::string& url) {
  // A HEAD has no body, so its size limit of 0 is never checked.
  const auto transfer = Start(url, {true, 0, false}, std::make_unique<NoBody>());
  Await(*transfer);
  return {transfer->Succeeded(), transfer->AnnouncedLength(), transfer->Failure()};
}

std::unique_ptr<Transfer> HttpClient::StartDownload(const std::string& url,
                                                    std::unique_ptr<StagedFile> target) {
  // Component bodies get the large limit and must not be empty.
  return Start(url, {false, limits_.maxComponentBytes, true},
               std::make_unique<StagedFileSink>(std::move(target)));
}

}  // namespace kestrelon::live_update
