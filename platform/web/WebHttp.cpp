/*
 * Passes posts, web view calls, dialogs, notifications, lifecycle requests and log lines on to the
 * page through the host functions. Posts and dialogs are answered later: each stores its callback
 * in pending_ under a fresh id and sends that id along. The answer comes back through
 * deliverResponse or deliverChoice with the same id, which takes the callback out and runs it. The
 * remaining calls are plain forwards and keep no state here.
 */
#include <nlohmann/json.hpp>

#include "Host.h"
#include "WebServices.h"

namespace vel {

void WebHttp::postForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                       std::function<void(const Response&)> done) {
    int id = nextId_++;
    // Stored before the host call, so an answer carrying this id finds its callback.
    pending_[id] = std::move(done);
    // The page form-encodes the fields (URLSearchParams) and answers later, never inside this call.
    nlohmann::json pairs = nlohmann::json::array();
    // Pairs in an array keep the fields' order and repeated names: a=1, a=2 becomes
    // [["a","1"],["a","2"]].
    for (const auto& [k, v] : fields) pairs.push_back({k, v});
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    host::postForm(id, url, pairs.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void WebHttp::openBrowser(const std::string& url) { host::openBrowser(url); }

void WebHttp::deliverResponse(int id, int status, const std::string& body) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto done = std::move(it->second);
    // Erased before the callback runs, so it may start another post, and a second answer for this
    // id is ignored.
    pending_.erase(it);
    if (done) done(Response{status, body});
}

void WebFrameView::show(const std::string& url, Rect r) { host::showWebView(url, r.x, r.y, r.width, r.height); }
void WebFrameView::dispose() { host::disposeWebView(); }

// focus is an index into labels: yesNo passes 1, its second label, and alert keeps the default 0,
// its only button.
int WebDialogs::open(const std::string& title, const std::string& message, const std::vector<std::string>& labels,
                     std::function<void(const std::string&)> done, int focus) {
    int id = nextId_++;
    pending_[id] = std::move(done);
    nlohmann::json list = labels;
    host::showDialog(id, title, message, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), focus);
    return id;
}

void WebDialogs::yesNo(const std::string& title, const std::string& message, const std::string& yesLabel,
                       const std::string& noLabel, std::function<void(const std::string&)> done) {
    // The keyboard starts on the answer that changes nothing: Enter on an exit question stays.
    open(title, message, {yesLabel, noLabel}, std::move(done), 1);
}

void WebDialogs::alert(const std::string& title, const std::string& message, const std::string& button,
                       std::function<void(const std::string&)> done) {
    open(title, message, {button}, std::move(done));
}

void WebDialogs::deliverChoice(int id, const std::string& label) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    auto done = std::move(it->second);
    pending_.erase(it);
    // The callback gets the chosen label's text, not its index.
    if (done) done(label);
}

bool WebNotifications::supported() const { return host::notificationsSupported(); }
void WebNotifications::registerApp() { host::registerNotifications(); }
void WebNotifications::scheduleRepeating(int id, DateTime firstAt, int64_t intervalMs, const std::string& title,
                                         const std::string& message, const std::string& action,
                                         const std::string& data) {
    // A double holds whole milliseconds exactly up to 2^53.
    host::scheduleNotification(id, double(firstAt.ms), double(intervalMs), title, message, action, data);
}
void WebNotifications::cancel(int id) { host::cancelNotification(id); }
void WebNotifications::cancelAll() { host::cancelAllNotifications(); }

void WebLifecycle::keepAwake(bool on) { host::keepAwake(on); }
void WebLifecycle::terminate() { host::terminate(); }

void ConsoleLog::line(const std::string& text) { host::debugLine(text); }

}  // namespace vel
