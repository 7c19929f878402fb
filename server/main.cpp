// velmora-server: hosts the game's files and runs the leaderboard (score post and page).
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <thread>

#include "HttpServer.h"
#include "Listen.h"
#include "Log.h"
#include "Store.h"

using namespace velmora::server;

int main(int argc, char** argv) {
  CLI::App app{"velmora-server: serves the game and its all-time leaderboard"};
  std::string listen = "127.0.0.1:8080";
  std::string storeUrl = "sqlite:data/velmora.db";
  std::string web = "build/web";
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string logLevel = "info";
  double postRate = 20;

  app.add_option("--listen", listen, "Address to listen on, HOST:PORT")->envname("VELMORA_LISTEN")->capture_default_str();
  app.add_option("--store", storeUrl, "Leaderboard store: sqlite:PATH[?sync=normal] or redis://HOST:PORT[/DB]")
      ->envname("VELMORA_STORE")
      ->capture_default_str();
  app.add_option("--web", web, "Folder of the game's files, served at /")->envname("VELMORA_WEB")->capture_default_str();
  app.add_option("--threads", threads, "Threads answering requests")
      ->envname("VELMORA_THREADS")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  app.add_option("--log-level", logLevel, "debug, info (one line per request), warn, error or off")
      ->envname("VELMORA_LOG_LEVEL")
      ->capture_default_str();
  app.add_option("--post-rate", postRate, "Score posts per second allowed per client address (0: no limit)")
      ->envname("VELMORA_POST_RATE")
      ->check(CLI::Range(0.0, 1e9))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  auto level = parseLogLevel(logLevel);
  if (!level) {
    std::cerr << "velmora-server: unknown log level '" << logLevel << "'\n";
    return 2;
  }
  setLogLevel(*level);
  auto address = parseListen(listen);
  if (!address) {
    std::cerr << "velmora-server: --listen wants HOST:PORT, got '" << listen << "'\n";
    return 2;
  }

  std::unique_ptr<Store> store;
  try {
    store = openStore(storeUrl);
  } catch (const std::exception& e) {
    std::cerr << "velmora-server: " << e.what() << "\n";
    return 1;
  }

  ServerOptions options;
  options.host = address->host;
  options.port = address->port;
  options.webRoot = web;
  options.threads = threads;
  options.postRate = postRate;
  options.handleSignals = true;
  try {
    HttpServer server(options, *store);
    logLine(LogLevel::info, "velmora-server listening on http://" + listen.substr(0, listen.rfind(':')) + ":" +
                                std::to_string(server.port()) + " (" + store->health().backend + " store, " +
                                std::to_string(store->health().players) + " players, " + std::to_string(threads) +
                                " threads)");
    server.run();
    store->close();
    logLine(LogLevel::warn, "velmora-server stopped");
  } catch (const std::exception& e) {
    std::cerr << "velmora-server: " << e.what() << "\n";
    store->close();
    return 1;
  }
  return 0;
}
