/*
 * Carries the module's calls to the page across the border between C++ and JavaScript. An EM_JS
 * body runs in the page and usually passes its arguments to VelmoraHost; a function in vel::host
 * in front of it turns strings, bools and colours into the pointers and numbers such a body can
 * take. Pointers are byte offsets into the module's heap, read through UTF8ToString or the HEAP
 * views. Call start before defining pictures: it fills the table of ready URLs that a definition
 * looks in first, before it tries the package and then a plain address.
 */
#include "Host.h"

#include <cstdlib>
#include <emscripten.h>

// Strings returned by JavaScript are copied into malloc'ed UTF-8 that the C++ side frees.
// The pictures in the preloaded package (the first screens') start loading with the page's start,
// before the first frame asks for them; a picture defined later uses the same object URL.
// The bodies of EM_JS are JavaScript: kept out of the C++ format.
// clang-format off
EM_JS(void, vel_js_start, (), {
  var urls = {};
  var walk = function(dir) {
    // The try covers one directory: readdir throws when it does not exist, as when no pictures
    // were preloaded. That walk then ends quietly, the table keeps what it has, and the page still
    // starts.
    try {
      FS.readdir(dir).forEach(function(name) {
        // These two entries name the directory itself and its parent; following either would make
        // the walk recurse without end.
        if (name === '.' || name === '..') return;
        var p = dir + '/' + name;
        if (FS.isDir(FS.stat(p).mode)) return walk(p);
        var lower = name.toLowerCase();
        // The type comes from the extension alone, in either case of letters, and anything but svg
        // or png counts as JPEG. An SVG needs its type stated, since browsers do not recognise one
        // from a blob's bytes.
        var type = lower.endsWith('.svg') ? 'image/svg+xml' : lower.endsWith('.png') ? 'image/png' : 'image/jpeg';
        // The key is the full path in the package: /assets/images/ui/a.svg for a picture defined
        // as ui/a.svg. vel_js_define_image builds the same key, so the prefix must match in both
        // places. The URL has to stay valid, because a later definition may still use it.
        urls[p] = URL.createObjectURL(new Blob([FS.readFile(p)], { type: type }));
        // Setting src is what starts the load; the image object itself is not kept.
        new Image().src = urls[p];
      });
    } catch (e) {}
  };
  walk('/assets/images');
  Module.velPictureUrls = urls;
  VelmoraHost.start(Module);
});
EM_JS(double, vel_js_now, (), { return VelmoraHost.now(); });
// Returns 0 for an absent parameter, which takeString turns into an empty string, so a caller of
// query cannot tell it from one given without a value. lengthBytesUTF8 leaves out the closing NUL,
// hence the extra byte: a lone é takes 2 bytes, so n is 3.
EM_JS(char*, vel_js_query, (const char* name), {
  var v = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (v === null) return 0;
  var n = lengthBytesUTF8(v) + 1, p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});

// buf is a byte address while HEAPF64 is indexed in doubles, so >> 3 divides by 8. With 24 slots
// per command, two commands at address 4096 become elements 512 to 559. subarray copies nothing:
// WebDraw refills the same buffer for its next list, so the page must take what it needs before
// this call returns.
EM_JS(void, vel_js_draw_frame, (const double* buf, int n, int stride), {
  VelmoraHost.drawFrame(HEAPF64.subarray(buf >> 3, (buf >> 3) + n * stride), n);
});
EM_JS(void, vel_js_prepare_frame, (const double* buf, int n, int stride), {
  VelmoraHost.prepareFrame(HEAPF64.subarray(buf >> 3, (buf >> 3) + n * stride), n);
});
EM_JS(void, vel_js_define_image, (int id, const char* path), {
  // Pictures come from the preloaded package when it holds them (no second download), else by URL.
  var p = UTF8ToString(path), url = 'assets/images/' + p;
  var warm = Module.velPictureUrls && Module.velPictureUrls['/assets/images/' + p];
  if (warm) return VelmoraHost.defineImage(id, warm);
  try {
    // Reached only when the table made at start has no entry for the picture. readFile throws if
    // the package lacks it too, and url then keeps its relative address for an ordinary download.
    var data = FS.readFile('/assets/images/' + p);
    var lower = p.toLowerCase();
    var type = lower.endsWith('.svg') ? 'image/svg+xml' : lower.endsWith('.png') ? 'image/png' : 'image/jpeg';
    url = URL.createObjectURL(new Blob([data], { type: type }));
  } catch (e) {}
  VelmoraHost.defineImage(id, url);
});
// The colour comes as a double because an int parameter is signed: opaque black, 0xFF000000, would
// arrive as -16777216. As a double it is 4278190080, and >>> 0 keeps it an unsigned 32-bit value.
// Flags come as ints, which !! makes booleans.
EM_JS(void, vel_js_define_text, (int id, const char* text, const char* font, double size, int bold, double argb,
                                 int align, double w, double h, int changing), {
  VelmoraHost.defineText(id, { text: UTF8ToString(text), font: UTF8ToString(font), size: size, bold: !!bold,
                               color: argb >>> 0, align: align, boxW: w, boxH: h, changing: !!changing });
});
EM_JS(void, vel_js_drop_text, (int id), { VelmoraHost.dropText(id); });
EM_JS(double, vel_js_measure_text, (const char* font, double size, int bold, const char* line), {
  return VelmoraHost.measureText(UTF8ToString(font), size, !!bold, UTF8ToString(line));
});

// The page's answer is reduced to 1 or 0 to fit the int result; on 0, WebAudio::play gives its
// caller no channel.
EM_JS(int, vel_js_play_sound, (int id, const char* name, int loops), {
  return VelmoraHost.playSound(id, UTF8ToString(name), loops) ? 1 : 0;
});
EM_JS(void, vel_js_stop_sound, (int id), { VelmoraHost.stopSound(id); });
EM_JS(void, vel_js_stop_all_sounds, (), { VelmoraHost.stopAllSounds(); });
EM_JS(void, vel_js_set_volume, (double v), { VelmoraHost.setVolume(v); });

// The value's byte length goes back through *size: a stored text may hold a NUL, which must reach
// the store's reader (and make the record damaged) instead of silently ending the text.
EM_JS(char*, vel_js_store_get, (const char* key, int* size), {
  var v = VelmoraHost.storeGet(UTF8ToString(key));
  if (v === null || v === undefined) return 0;
  var n = lengthBytesUTF8(v) + 1, p = _malloc(n);
  stringToUTF8(v, p, n);
  HEAP32[size >> 2] = n - 1;
  return p;
});
// The value goes by its byte length for the same reason (a damaged text kept aside may hold a NUL).
EM_JS(int, vel_js_store_set, (const char* key, const char* value, int size), {
  var text = new TextDecoder().decode(HEAPU8.slice(value, value + size));
  return VelmoraHost.storeSet(UTF8ToString(key), text) ? 1 : 0;
});

EM_JS(void, vel_js_post_form, (int id, const char* url, const char* fields), {
  VelmoraHost.postForm(id, UTF8ToString(url), UTF8ToString(fields));
});
EM_JS(void, vel_js_open_browser, (const char* url), { VelmoraHost.openBrowser(UTF8ToString(url)); });
EM_JS(void, vel_js_show_webview, (const char* url, double x, double y, double w, double h), {
  VelmoraHost.showWebView(UTF8ToString(url), x, y, w, h);
});
EM_JS(void, vel_js_dispose_webview, (), { VelmoraHost.disposeWebView(); });
// Only numbers and pointers cross the call, so the list of labels comes as JSON text. It must be
// valid, or JSON.parse throws before the dialog is asked for.
EM_JS(void, vel_js_show_dialog, (int id, const char* title, const char* message, const char* labels, int focus), {
  VelmoraHost.showDialog(id, UTF8ToString(title), UTF8ToString(message), JSON.parse(UTF8ToString(labels)), focus);
});

EM_JS(int, vel_js_notifications_supported, (), { return VelmoraHost.notificationsSupported() ? 1 : 0; });
EM_JS(void, vel_js_register_notifications, (), { VelmoraHost.registerNotifications(); });
EM_JS(void, vel_js_schedule_notification, (int id, double at, double interval, const char* title, const char* msg,
                                           const char* action, const char* data), {
  VelmoraHost.scheduleNotification(id, at, interval, UTF8ToString(title), UTF8ToString(msg), UTF8ToString(action),
                                   UTF8ToString(data));
});
EM_JS(void, vel_js_cancel_notification, (int id), { VelmoraHost.cancelNotification(id); });
EM_JS(void, vel_js_cancel_all_notifications, (), { VelmoraHost.cancelAllNotifications(); });

EM_JS(void, vel_js_keep_awake, (int on), { VelmoraHost.keepAwake(!!on); });
EM_JS(void, vel_js_terminate, (), { VelmoraHost.terminate(); });
EM_JS(void, vel_js_fatal, (const char* m), { VelmoraHost.fatal(UTF8ToString(m)); });
EM_JS(void, vel_js_debug_line, (const char* t), { VelmoraHost.debugLine(UTF8ToString(t)); });

EM_JS(void, vel_js_ads_initialize, (const char* unit), { VelmoraHost.ads.initialize(UTF8ToString(unit)); });
EM_JS(void, vel_js_ads_load_inter, (const char* unit), { VelmoraHost.ads.loadInterstitial(UTF8ToString(unit)); });
EM_JS(int, vel_js_ads_show_inter, (), { return VelmoraHost.ads.showInterstitial() ? 1 : 0; });
EM_JS(void, vel_js_ads_load_video, (const char* unit), { VelmoraHost.ads.loadRewardedVideo(UTF8ToString(unit)); });
EM_JS(int, vel_js_ads_video_ready, (), { return VelmoraHost.ads.videoReady() ? 1 : 0; });
EM_JS(void, vel_js_ads_show_video, (), { VelmoraHost.ads.showRewardedVideo(); });
EM_JS(int, vel_js_ads_show_banner, (), { return VelmoraHost.ads.showBanner() ? 1 : 0; });
EM_JS(void, vel_js_ads_destroy_banner, (), { VelmoraHost.ads.destroyBanner(); });
EM_JS(void, vel_js_ads_set_banner_visible, (int v), { VelmoraHost.ads.setBannerVisible(!!v); });
// Parsed here, so the text must be valid JSON; HouseAdNetwork::setPromotion builds it with a JSON
// library and has malformed UTF-8 replaced.
EM_JS(void, vel_js_ads_set_promotion, (const char* json), { VelmoraHost.ads.setPromotion(JSON.parse(UTF8ToString(json))); });
EM_JS(char*, vel_js_ads_device_id, (), {
  var v = VelmoraHost.ads.deviceId();
  var n = lengthBytesUTF8(v) + 1, p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});
// clang-format on

namespace vel::host {
namespace {
// Takes ownership of p: the text is copied first, then the block from _malloc is freed, so p must
// not be used afterwards. The copy ends at the first NUL, which is why storeGet does not use this
// and reads by length instead.
std::string takeString(char* p) {
    if (!p) return {};
    std::string s(p);
    std::free(p);
    return s;
}
}  // namespace

void start() { vel_js_start(); }
double now() { return vel_js_now(); }
std::string query(const std::string& name) { return takeString(vel_js_query(name.c_str())); }

// count is in commands, not doubles: the buffer must hold count * kDrawStride values. The stride
// goes along so that the JavaScript side can work out where its view ends.
void drawFrame(const double* commands, int count) { vel_js_draw_frame(commands, count, kDrawStride); }
void prepareFrame(const double* commands, int count) { vel_js_prepare_frame(commands, count, kDrawStride); }
void defineImage(int id, const std::string& path) { vel_js_define_image(id, path.c_str()); }
void defineText(int id, const std::string& text, const std::string& font, double size, bool bold, uint32_t argb,
                int align, double boxWidth, double boxHeight, bool changing) {
    vel_js_define_text(id, text.c_str(), font.c_str(), size, bold, double(argb), align, boxWidth, boxHeight,
                       changing ? 1 : 0);
}
void dropText(int id) { vel_js_drop_text(id); }
double measureText(const std::string& font, double size, bool bold, const std::string& line) {
    return vel_js_measure_text(font.c_str(), size, bold, line.c_str());
}

bool playSound(int id, const std::string& name, int loops) { return vel_js_play_sound(id, name.c_str(), loops) != 0; }
void stopSound(int id) { vel_js_stop_sound(id); }
void stopAllSounds() { vel_js_stop_all_sounds(); }
void setVolume(double v) { vel_js_set_volume(v); }

// A null pointer means the key is absent, and value is then left untouched. A stored empty text
// gives a valid pointer with size 0, so the result is true and value becomes empty.
bool storeGet(const std::string& key, std::string& value) {
    int size = 0;
    char* p = vel_js_store_get(key.c_str(), &size);
    if (!p) return false;
    value.assign(p, size_t(size));
    std::free(p);
    return true;
}
// data() with a length carries the bytes past a NUL: an a, a NUL and a b go as 3 bytes. The key
// goes as a C string and ends at its first NUL.
bool storeSet(const std::string& key, const std::string& value) {
    return vel_js_store_set(key.c_str(), value.data(), int(value.size())) != 0;
}

void postForm(int id, const std::string& url, const std::string& fieldsJson) {
    vel_js_post_form(id, url.c_str(), fieldsJson.c_str());
}
void openBrowser(const std::string& url) { vel_js_open_browser(url.c_str()); }
void showWebView(const std::string& url, double x, double y, double w, double h) {
    vel_js_show_webview(url.c_str(), x, y, w, h);
}
void disposeWebView() { vel_js_dispose_webview(); }
void showDialog(int id, const std::string& title, const std::string& message, const std::string& labelsJson,
                int focus) {
    vel_js_show_dialog(id, title.c_str(), message.c_str(), labelsJson.c_str(), focus);
}

bool notificationsSupported() { return vel_js_notifications_supported() != 0; }
void registerNotifications() { vel_js_register_notifications(); }
void scheduleNotification(int id, double firstAtMs, double intervalMs, const std::string& title,
                          const std::string& message, const std::string& action, const std::string& data) {
    vel_js_schedule_notification(id, firstAtMs, intervalMs, title.c_str(), message.c_str(), action.c_str(),
                                 data.c_str());
}
void cancelNotification(int id) { vel_js_cancel_notification(id); }
void cancelAllNotifications() { vel_js_cancel_all_notifications(); }

void keepAwake(bool on) { vel_js_keep_awake(on ? 1 : 0); }
void terminate() { vel_js_terminate(); }
void fatal(const std::string& message) { vel_js_fatal(message.c_str()); }
void debugLine(const std::string& text) { vel_js_debug_line(text.c_str()); }

void adsInitialize(const std::string& bannerUnitId) { vel_js_ads_initialize(bannerUnitId.c_str()); }
void adsLoadInterstitial(const std::string& unitId) { vel_js_ads_load_inter(unitId.c_str()); }
// HouseAdNetwork counts an interstitial against its caps only when this is true, so the page must
// answer true only for one it really shows.
bool adsShowInterstitial() { return vel_js_ads_show_inter() != 0; }
void adsLoadVideo(const std::string& unitId) { vel_js_ads_load_video(unitId.c_str()); }
bool adsVideoReady() { return vel_js_ads_video_ready() != 0; }
void adsShowVideo() { vel_js_ads_show_video(); }
bool adsShowBanner() { return vel_js_ads_show_banner() != 0; }
void adsDestroyBanner() { vel_js_ads_destroy_banner(); }
void adsSetBannerVisible(bool visible) { vel_js_ads_set_banner_visible(visible ? 1 : 0); }
void adsSetPromotion(const std::string& json) { vel_js_ads_set_promotion(json.c_str()); }
// The page's copy is freed by takeString. HouseAdNetwork::deviceId keeps the first answer that is
// not empty and stops asking.
std::string adsDeviceId() { return takeString(vel_js_ads_device_id()); }

}  // namespace vel::host
