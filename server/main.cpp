// velmora-server: hosts the game's files and runs the leaderboard (score post and page).
#include <CLI/CLI.hpp>

#include <cctype>
#include <exception>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "HttpServer.h"
#include "Listen.h"
#include "Log.h"
#include "SqliteCheck.h"
#include "Store.h"

using namespace velmora::server;

// Runs either the backup subcommand or the server. Status 0 is a normal end, 1 a failure while
// opening, serving or copying, and 2 a value refused by the checks below; CLI11 picks the status
// for its own parse errors. Each option takes the command line first, then its environment
// variable, then the default held in its variable.
int main(int argc, char** argv) {
    CLI::App app{"velmora-server: serves the game and its all-time leaderboard"};
    std::string listen = "127.0.0.1:8080";
    std::string storeUrl = "sqlite:data/velmora.db";
    std::string web = "build/web";
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::string logLevel = "info";
    double postRate = 20;
    // Supplies default limits for the options below, so that the help text shows the same values
    // ServerOptions holds. The object the server receives is built separately, after parsing.
    ServerOptions defaults;
    std::size_t maxConnections = defaults.maxConnections;
    std::size_t maxPerAddress = defaults.maxConnectionsPerAddress;
    // The option is in MiB and the store's limit in bytes: 64 << 20 bytes shows as 64 here and is
    // shifted back when the store is opened.
    std::uint64_t logLimitMb = StoreOptions{}.sqliteLogLimit >> 20;

    app.add_option("--listen", listen, "Address to listen on, HOST:PORT")
        ->envname("VELMORA_LISTEN")
        ->capture_default_str();
    app.add_option("--store", storeUrl, "Leaderboard store: sqlite:PATH[?sync=normal] or redis://HOST:PORT[/DB]")
        ->envname("VELMORA_STORE")
        ->capture_default_str();
    app.add_option("--web", web, "Folder of the game's files, served at /")
        ->envname("VELMORA_WEB")
        ->capture_default_str();
    std::string pageOrigins;
    app.add_option("--page-origins", pageOrigins,
                   "Origins (space-separated) besides this one that the game's page may post to and frame: its "
                   "leaderboard, when the game was built for a board elsewhere")
        ->envname("VELMORA_PAGE_ORIGINS")
        ->check([](const std::string& v) {
            // Only the characters are checked, not the shape of an origin. Quotes, commas,
            // semicolons and line breaks are refused, and an empty value passes. The cast matters
            // because isalnum is undefined for negative char values.
            for (char c : v)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == ':' || c == '/' || c == '.' ||
                      c == '-' || c == '[' || c == ']'))
                    return std::string("origins are scheme://host[:port] separated by spaces");
            return std::string();
        });
    app.add_option("--threads", threads, "Threads answering requests")
        ->envname("VELMORA_THREADS")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--log-level", logLevel, "debug, info (one line per request), warn, error or off")
        ->envname("VELMORA_LOG_LEVEL")
        ->capture_default_str();
    app.add_option(
           "--post-rate", postRate,
           "Score posts per second allowed per client address group, IPv4 /24 or IPv6 /64 (0: no post limit at all)")
        ->envname("VELMORA_POST_RATE")
        ->check(CLI::Range(0.0, 1e9))
        ->capture_default_str();
    double devicePostRate = defaults.devicePostRate;
    app.add_option("--device-post-rate", devicePostRate, "Score posts per second allowed per device (0: no limit)")
        ->envname("VELMORA_DEVICE_POST_RATE")
        ->check(CLI::Range(0.0, 1e9))
        ->capture_default_str();
    app.add_option("--max-connections", maxConnections,
                   "Open connections at most (0: the descriptor limit less 128); when full, the connection waiting "
                   "longest for a request makes room")
        ->envname("VELMORA_MAX_CONNECTIONS")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1000000}))
        ->capture_default_str();
    app.add_option("--max-connections-per-address", maxPerAddress,
                   "Open connections at most from one client address; more are refused with 429 (0: no limit)")
        ->envname("VELMORA_MAX_CONNECTIONS_PER_ADDRESS")
        ->capture_default_str();
    // The upper bound of 1 << 20 MiB is 2^40 bytes, so the later shift to bytes cannot overflow 64
    // bits. Raise it only with that shift in mind.
    app.add_option("--sqlite-log-limit", logLimitMb, "MiB the SQLite write-ahead log is kept under")
        ->envname("VELMORA_SQLITE_LOG_LIMIT")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 20))
        ->capture_default_str();
    std::string backupTo;
    auto* backup =
        app.add_subcommand("backup", "Write a consistent copy of the SQLite store to FILE, also while a server runs");
    backup->add_option("FILE", backupTo, "New file for the copy (must not exist)")->required();
    // Lets the main options follow the subcommand, as in "backup copy.db --store sqlite:other.db";
    // without it --store would have to come before "backup".
    backup->fallthrough();
    // The macro returns from main on a parse error and also for --help, so the code below sees
    // only values that passed their checks.
    CLI11_PARSE(app, argc, argv);

    // True when the subcommand was given. It is handled before the log level and listen address
    // are examined, so a bad value for either does not stop a backup, and no store or server is
    // opened here.
    if (*backup) {
        if (storeUrl.rfind("sqlite:", 0) != 0) {
            std::cerr << "velmora-server: backup copies a sqlite store; back up Redis with its own BGSAVE or "
                         "append-only file\n";
            return 2;
        }
        // Drops the 7 characters of "sqlite:" and anything from the first question mark. In
        // "sqlite:data/velmora.db?sync=normal" the mark is at index 22, so 22 - 7 = 15 characters
        // remain: data/velmora.db.
        std::string path =
            storeUrl.substr(7, storeUrl.find('?') == std::string::npos ? std::string::npos : storeUrl.find('?') - 7);
        try {
            std::int64_t players = backupSqliteBoard(path, backupTo);
            std::cout << "velmora-server: backed up " << players << " players from " << path << " to " << backupTo
                      << "\n";
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "velmora-server: " << e.what() << "\n";
            return 1;
        }
    }

    auto level = parseLogLevel(logLevel);
    if (!level) {
        std::cerr << "velmora-server: unknown log level '" << logLevel << "'\n";
        return 2;
    }
    setLogLevel(*level);
    // Parsed before the store is opened, so a mistyped address ends the program without touching
    // the database.
    auto address = parseListen(listen);
    if (!address) {
        std::cerr << "velmora-server: --listen wants HOST:PORT, got '" << listen << "'\n";
        return 2;
    }

    // Declared outside the try blocks because the server holds a reference to it and the last
    // handler still has to close it.
    std::unique_ptr<Store> store;
    try {
        StoreOptions storeOptions;
        storeOptions.sqliteLogLimit = logLimitMb << 20;
        // The file's integrity check ends after the server has begun to answer pages; a damaged file
        // is refused then as before it (nothing has been written): the message, and status 1.
        storeOptions.onRefused = [](const std::string& refusal) {
            // _Exit runs no destructors or exit handlers, so nothing waits for the server or the
            // store to shut down; the message is flushed first for the same reason.
            std::cerr << "velmora-server: " << refusal << "\n" << std::flush;
            std::_Exit(1);
        };
        store = openStore(storeUrl, storeOptions);
    } catch (const std::exception& e) {
        std::cerr << "velmora-server: " << e.what() << "\n";
        return 1;
    }

    ServerOptions options;
    options.host = address->host;
    options.port = address->port;
    options.webRoot = web;
    options.threads = threads;
    options.pageOrigins = pageOrigins;
    options.postRate = postRate;
    options.devicePostRate = devicePostRate;
    options.maxConnections = maxConnections;
    options.maxConnectionsPerAddress = maxPerAddress;
    options.handleSignals = true;
    try {
        // Lives to the end of this block, so on a normal stop it still exists while close() below
        // acknowledges the posts already taken.
        HttpServer server(options, *store);
        // The host is printed as typed, up to the last colon, so "[::1]:8080" keeps its brackets.
        // The port comes from the server itself.
        logLine(LogLevel::info, "velmora-server listening on http://" + listen.substr(0, listen.rfind(':')) + ":" +
                                    std::to_string(server.port()) + " (" + store->health().backend + " store, " +
                                    std::to_string(store->health().players) + " players, " + std::to_string(threads) +
                                    " threads)");
        server.run();
        // Only after run() has returned: close() makes the store stop taking posts, and it writes
        // those already taken before it returns.
        store->close();
        // Logged as a warning, so it still appears at log level warn, where the listening line
        // does not.
        logLine(LogLevel::warn, "velmora-server stopped");
    } catch (const std::exception& e) {
        std::cerr << "velmora-server: " << e.what() << "\n";
        // Posts accepted before the failure are still written before the process ends with status
        // 1.
        store->close();
        return 1;
    }
    return 0;
}
