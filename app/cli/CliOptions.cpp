#include "app/cli/CliOptions.h"

#include <QCommandLineParser>
#include <charconv>

namespace cli {

namespace {

constexpr int kMaxQuotaMb = 10000;  // the wizard's quota box goes no higher
constexpr int kMaxSizeKb = 100000;  // nor do the rule editor's size boxes

// Latin-1 maps each byte to one character and back, so URLs and paths keep
// their bytes whatever the locale; the option names are plain ASCII.
QString toQ(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string toBytes(const QString& text) { return text.toLatin1().toStdString(); }

// The options with a value, by their long names.
const QStringList kValueOptions = {"rule", "quota",    "on-quota",      "mystery-name",
                                   "user", "password", "password-file", "convert",
                                   "ca-certificate"};

QList<QCommandLineOption> optionTable() {
    QList<QCommandLineOption> table;
    for (const char* flag : {"text", "no-text", "graphics", "no-graphics", "everything",
                             "no-stay-in-path", "no-unknown-size", "offline", "no-proxy",
                             "no-check-certificate"})
        table.append(QCommandLineOption(QString::fromLatin1(flag)));
    table.append(QCommandLineOption(QStringList{QStringLiteral("q"), QStringLiteral("quiet")}));
    table.append(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}));
    table.append(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    table.append(QCommandLineOption(QStringList{QStringLiteral("V"), QStringLiteral("version")}));
    for (const QString& name : kValueOptions)
        table.append(QCommandLineOption(name, QString(), QStringLiteral("VALUE")));
    return table;
}

std::optional<int> parseNumber(const std::string& text, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > max)
        return std::nullopt;
    return value;
}

// PATTERN or PATTERN:LOWER-UPPER. Equal bounds are no range, as in the rule
// editor: the rule has none. A lower bound above the upper one is a mistake.
std::optional<RuleOption> parseRule(const std::string& text, std::string& error) {
    RuleOption rule;
    auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        rule.pattern = text;
        return rule;
    }
    rule.pattern = text.substr(0, colon);
    const std::string bounds = text.substr(colon + 1);
    auto dash = bounds.find('-');
    if (dash == std::string::npos) {
        error = "--rule: size bounds must read LOWER-UPPER in kilobytes: " + text;
        return std::nullopt;
    }
    auto lower = parseNumber(bounds.substr(0, dash), kMaxSizeKb);
    auto upper = parseNumber(bounds.substr(dash + 1), kMaxSizeKb);
    if (!lower || !upper) {
        error = "--rule: size bounds must be whole kilobytes from 0 to 100000: " + text;
        return std::nullopt;
    }
    if (*lower > *upper) {
        error = "--rule: the lower size bound is above the upper one: " + text;
        return std::nullopt;
    }
    if (*lower < *upper) {
        rule.lowerKb = *lower;
        rule.upperKb = *upper;
    }
    return rule;
}

// The argument as typed that holds an option the parser did not know.
std::string typedOption(const std::vector<std::string>& args, const std::string& name) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--" + name || arg.rfind("--" + name + "=", 0) == 0) return arg;
        if (name.size() == 1 && arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
            arg.find(name) != std::string::npos)
            return arg;
    }
    return (name.size() == 1 ? "-" : "--") + name;
}

// Why the parser stopped: an unknown option, a value option at the very end,
// or the parser's own words for anything else.
std::string parserError(const QCommandLineParser& parser, const std::vector<std::string>& args) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) return "unknown option: " + typedOption(args, toBytes(unknown.front()));
    if (!args.empty()) {
        for (const QString& name : kValueOptions) {
            if (args.back() == "--" + toBytes(name)) return "--" + toBytes(name) + " needs a value";
        }
    }
    return toBytes(parser.errorText());
}

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions(optionTable());
    QStringList arguments{QStringLiteral("harvex-cli")};
    for (const std::string& arg : args) arguments.append(toQ(arg));
    if (!parser.parse(arguments)) {
        result.error = parserError(parser, args);
        return result;
    }

    CliOptions options;
    // Flags in the order given, so that a later one overrides an earlier one.
    for (const QString& name : parser.optionNames()) {
        if (name == "help" || name == "h")
            options.help = true;
        else if (name == "version" || name == "V")
            options.version = true;
        else if (name == "text")
            options.text = true;
        else if (name == "no-text")
            options.text = false;
        else if (name == "graphics")
            options.graphics = true;
        else if (name == "no-graphics")
            options.graphics = false;
        else if (name == "everything")
            options.everything = true;
        else if (name == "no-stay-in-path")
            options.stayInPath = false;
        else if (name == "no-unknown-size")
            options.unknownSize = false;
        else if (name == "offline")
            options.offline = true;
        else if (name == "no-proxy")
            options.noProxy = true;
        else if (name == "no-check-certificate")
            options.noCheckCertificate = true;
        else if (name == "quiet" || name == "q")
            options.quiet = true;
        else if (name == "verbose" || name == "v")
            options.verbose = true;
    }

    for (const QString& value : parser.values(QStringLiteral("rule"))) {
        auto rule = parseRule(toBytes(value), result.error);
        if (!rule) return result;
        options.rules.push_back(*rule);
    }
    for (const QString& value : parser.values(QStringLiteral("quota"))) {
        auto mb = parseNumber(toBytes(value), kMaxQuotaMb);
        if (!mb) {
            result.error = "--quota must be whole megabytes from 0 to 10000: " + toBytes(value);
            return result;
        }
        options.quotaMb = *mb;
    }
    for (const QString& value : parser.values(QStringLiteral("on-quota"))) {
        if (value == "stop") {
            options.onQuota = OnQuota::Stop;
        } else if (value == "continue") {
            options.onQuota = OnQuota::Continue;
        } else {
            result.error = "--on-quota takes stop or continue: " + toBytes(value);
            return result;
        }
    }
    auto last = [&](const char* name) -> std::optional<std::string> {
        const QStringList values = parser.values(QString::fromLatin1(name));
        if (values.isEmpty()) return std::nullopt;
        return toBytes(values.back());
    };
    if (auto name = last("mystery-name")) options.mysteryName = *name;
    options.user = last("user");
    options.password = last("password");
    options.passwordFile = last("password-file");
    options.convertDirectory = last("convert");
    options.caCertificate = last("ca-certificate");

    if (options.help || options.version) {
        result.options = options;
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (options.convertDirectory) {
        if (!positional.isEmpty()) {
            result.error = "--convert takes no START_URL or SAVE_DIR: " + toBytes(positional[0]);
            return result;
        }
        result.options = options;
        return result;
    }
    if (positional.size() != 2) {
        result.error = positional.size() < 2 ? "START_URL and SAVE_DIR are required"
                                             : "too many arguments: " + toBytes(positional[2]);
        return result;
    }
    if (options.quiet && options.verbose) {
        result.error = "--quiet and --verbose exclude each other";
        return result;
    }
    if (options.password && options.passwordFile) {
        result.error = "--password and --password-file exclude each other";
        return result;
    }
    if ((options.password || options.passwordFile) && !options.user) {
        result.error =
            std::string(options.password ? "--password" : "--password-file") + " needs --user";
        return result;
    }
    options.startUrl = toBytes(positional[0]);
    options.saveDirectory = toBytes(positional[1]);
    result.options = options;
    return result;
}

std::string usageText(const std::string& programName) {
    return "Usage: " + programName +
           " START_URL SAVE_DIR [OPTION]...\n"
           "  or:  " +
           programName +
           " --convert SAVE_DIR\n"
           "Copy the web site at START_URL (an http:// or https:// address) into SAVE_DIR\n"
           "(a relative SAVE_DIR is taken from the current folder).\n"
           "\n"
           "File kinds (Text and Graphics are on unless turned off):\n"
           "      --text, --no-text          pages and text files (*.txt, *.htm, *.html, ...)\n"
           "      --graphics, --no-graphics  images (*.jpg, *.bmp, *.jpeg, *.gif)\n"
           "      --everything               every file (*.*)\n"
           "      --rule PATTERN[:LOWER-UPPER]\n"
           "                                 an own rule, such as '*.pdf' or '*.zip:10-5000'\n"
           "                                 (size bounds in kilobytes); repeatable, applied\n"
           "                                 in order after the kinds above\n"
           "\n"
           "Limits:\n"
           "      --no-stay-in-path          follow links outside the start directory\n"
           "                                 (still on the same host)\n"
           "      --quota MB                 stop after MB megabytes are saved\n"
           "      --on-quota stop|continue   what to do at the quota (a terminal asks)\n"
           "      --no-unknown-size          skip files whose size the server does not tell\n"
           "      --offline                  make the copy work offline: fetch what pages need\n"
           "                                 to display (from the start host), save names as\n"
           "                                 a browser reads them, and convert the links\n"
           "      --convert SAVE_DIR         convert the links of an earlier copy in SAVE_DIR\n"
           "                                 (what its downloads.log says was saved) so that\n"
           "                                 it works offline, and exit\n"
           "\n"
           "Sites behind a password (Basic authorization):\n"
           "      --user NAME                the user name to answer with\n"
           "      --password PASSWORD        its password (other users may see it in the\n"
           "                                 process list: prefer --password-file)\n"
           "      --password-file FILE       read the password from the first line of FILE\n"
           "Without --user, the site's machine entry in ~/.netrc (or its default entry)\n"
           "answers, as wget reads that file.\n"
           "\n"
           "Proxies:\n"
           "      --no-proxy                 ignore the proxy variables: every request goes\n"
           "                                 straight to its server\n"
           "Without --no-proxy, http:// requests go through the proxy in http_proxy (or\n"
           "HTTP_PROXY), such as http://proxy.example:3128/, https:// requests through the\n"
           "CONNECT tunnel of the proxy in https_proxy (or HTTPS_PROXY), except for the hosts\n"
           "listed in no_proxy (or NO_PROXY): names with their subdomains, addresses,\n"
           "networks, or '*' for all. A malformed value is an invalid argument.\n"
           "A user:password@ before the proxy's host (http://user:pass@proxy:3128/) is\n"
           "sent to that proxy alone as Basic authorization (Proxy-Authorization).\n"
           "\n"
           "Secure sites (https://):\n"
           "      --ca-certificate FILE      trust the authorities in FILE (PEM) instead of\n"
           "                                 the system's certificate store\n"
           "      --no-check-certificate     fetch even from a server whose certificate fails\n"
           "                                 the check (expired, another host's, self-signed,\n"
           "                                 untrusted); without it such a server's files fail\n"
           "\n"
           "Other:\n"
           "      --mystery-name NAME        name for a directory page whose default document\n"
           "                                 cannot be found (default unknown.html)\n"
           "  -q, --quiet                    print nothing but errors\n"
           "  -v, --verbose                  print every status line, also on a terminal\n"
           "  -V, --version                  show the version and exit\n"
           "  -h, --help                     show this help and exit\n"
           "\n"
           "Status lines go to standard output; failed files, errors and warnings to\n"
           "standard error. Ctrl-C stops after the current file; a second Ctrl-C ends at\n"
           "once. The log of every step is written to SAVE_DIR/downloads.log.\n"
           "\n"
           "Exit status:\n"
           "  0  every queued file was handled and none failed\n"
           "  1  the copy was stopped (by the user, the quota or low disk space)\n"
           "  2  invalid arguments\n"
           "  3  the copy finished, but files failed (their count is on the last line)\n"
           "  4  nothing could be saved (the start page failed, or the save folder cannot\n"
           "     be created or written)\n";
}

}  // namespace cli
