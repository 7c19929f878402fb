// The calls from the module into the page's JavaScript (web/js/main.js, object VelmoraHost). Every
// browser facility the web backend uses goes through one of these; the events coming back arrive
// through the exported vel_* functions of main.cpp.
#pragma once
#include <cstdint>
#include <string>

#include "DrawLayout.h"

namespace vel::host {

// Doubles per draw command in the buffer handed to the page's executor.
constexpr int kDrawStride = draw_layout::kStride;

void start();
double now();                                // ms since the page started the module (the runtime's clock)
std::string query(const std::string& name);  // a query parameter of the page's address ("" when absent)

// Drawing.
void drawFrame(const double* commands, int count);
// What a screen not shown yet will draw, in the same form: the page makes its rasters ahead.
void prepareFrame(const double* commands, int count);
void defineImage(int id, const std::string& path);
// changing: the text replaces another of the same element (a count, a timer), so it is likely to
// change again soon.
void defineText(int id, const std::string& text, const std::string& font, double size, bool bold, uint32_t argb,
                int align, double boxWidth, double boxHeight, bool changing);
void dropText(int id);
// The width of a line of text as the page draws it, in the units of size.
double measureText(const std::string& font, double size, bool bold, const std::string& line);

// Sound.
bool playSound(int id, const std::string& name, int loops);
void stopSound(int id);
void stopAllSounds();
void setVolume(double v);

// localStorage: get returns false when the key is absent.
bool storeGet(const std::string& key, std::string& value);
bool storeSet(const std::string& key, const std::string& value);

// HTTP, browser, web view, dialogs.
void postForm(int id, const std::string& url, const std::string& fieldsJson);
void openBrowser(const std::string& url);
void showWebView(const std::string& url, double x, double y, double w, double h);
void disposeWebView();
// `focus`: the index of the button that has the keyboard focus when the dialog opens.
void showDialog(int id, const std::string& title, const std::string& message, const std::string& labelsJson,
                int focus = 0);

// Notifications.
bool notificationsSupported();
void registerNotifications();
void scheduleNotification(int id, double firstAtMs, double intervalMs, const std::string& title,
                          const std::string& message, const std::string& action, const std::string& data);
void cancelNotification(int id);
void cancelAllNotifications();

// Lifecycle and diagnostics.
void keepAwake(bool on);
void terminate();
void fatal(const std::string& message);
void debugLine(const std::string& text);

// The house-ad network.
void adsInitialize(const std::string& bannerUnitId);
void adsLoadInterstitial(const std::string& unitId);
bool adsShowInterstitial();  // false: none loaded, nothing shown
void adsLoadVideo(const std::string& unitId);
bool adsVideoReady();
void adsShowVideo();
bool adsShowBanner();
void adsDestroyBanner();
void adsSetBannerVisible(bool visible);
std::string adsDeviceId();
void adsSetPromotion(const std::string& json);  // the promotion as a JSON object

}  // namespace vel::host
