// packer: turns a content source folder into an application package and/or one version
// of a content server's tree, and prints what it wrote. Exit 0 on success; 1 with a
// "packer: ..." line on stderr when the command line or the source is refused or an
// output cannot be written.
#include <cstdint>
#include <expected>
#include <iostream>
#include <string>
#include <string_view>

#include "common/CommandLine.h"
#include "packer/Packer.h"

namespace {

using moon::tools::PackOptions;
using moon::tools::PackReport;

// What the command line asked for. With help set, Parse has returned before filling pack, so pack
// still holds its defaults and is not meant for Pack().
struct PackCommand {
    PackOptions pack;
    bool help = false;
};

std::string Usage() {
    return "usage: packer --source DIR [--version V] [--package OUT.zip] [--server ROOT] [--scramble-key K]\n"
           "              [--sign-key KEY.pem]\n"
           "  --source        the content source folder (manifest.json, settings/, files/)\n"
           "  --version       the content version, instead of the manifest's\n"
           "  --package       write the application package to this zip\n"
           "  --server        write the version into this content server root\n"
           "  --scramble-key  scramble every packed entry with this key text\n"
           "  --sign-key      sign the script bundles with this Ed25519 private key (PEM)\n"
           "  --help          print this text\n";
}

// The flags the command line may carry. Parse below reads each of them by the same spelling, so a
// flag added here also needs a line there and one in Usage(). --help is the one entry marked
// false, and the one asked about with Has() instead of Value().
constexpr moon::CommandLineFlag FLAGS[] = {{"--source"},       {"--version"},  {"--package"}, {"--server"},
                                           {"--scramble-key"}, {"--sign-key"}, {"--help", false}};

std::expected<PackCommand, std::string> Parse(int argc, char** argv) {
    auto line = moon::CommandLine::Parse(argc, argv, FLAGS);
    if (!line) return std::unexpected(line.error());
    PackCommand command;
    command.help = line->Has("--help");
    // Returning before the check for --source lets "packer --help" succeed on its own. A command
    // line that CommandLine::Parse refuses is still an error, even with --help in it.
    if (command.help) return command;
    command.pack.source = line->Value("--source");
    command.pack.version = line->Value("--version");
    command.pack.package = line->Value("--package");
    command.pack.server = line->Value("--server");
    command.pack.scrambleKey = line->Value("--scramble-key");
    command.pack.signKey = line->Value("--sign-key");
    // Only the source is checked here; the other values are handed to Pack() as they were read.
    if (command.pack.source.empty()) return std::unexpected("--source is required");
    return command;
}

// Reports a finished run: results go to stdout and warnings to stderr. The bundle, package and
// server parts appear only when the report holds them, so a run that wrote only a package prints
// no server line.
void Print(const PackOptions& options, const PackReport& report) {
    std::cout << "packer: " << options.source.string() << ": version " << report.version << ", platform "
              << report.platform << ", " << report.files.size() << " files\n";
    for (const auto& file : report.files) {
        // The marks are independent of each other, so one file can show several, as in "12 KB
        // packed  base".
        std::cout << "  " << file.key << "\t" << file.sizeKB() << " KB" << (file.packed ? "  packed" : "")
                  << (file.base ? "  base" : "") << (file.baseLittle ? "  baseLittle" : "") << "\n";
    }
    if (!report.bundles.empty()) {
        std::size_t count = report.bundles.size();
        std::cout << "packer: built " << count << (count == 1 ? " bundle\n" : " bundles\n");
        for (const auto& bundle : report.bundles) {
            std::cout << "  " << bundle.key << "\t" << bundle.assets << (bundle.assets == 1 ? " asset" : " assets");
            // The first dependency brings the lead-in and later ones only a comma: a and b print
            // as ", needs a, b", and an empty list prints nothing.
            for (std::size_t i = 0; i < bundle.dependencies.size(); ++i) {
                std::cout << (i == 0 ? ", needs " : ", ") << bundle.dependencies[i];
            }
            std::cout << "\n";
        }
        // Inside the bundle branch, so a signing key is mentioned only when the report lists
        // bundles.
        if (!options.signKey.empty()) {
            std::cout << "packer: script bundles signed with " << options.signKey.string() << "\n";
        }
    }
    // The optional is tested before it is dereferenced, as is the server part below.
    if (report.package) {
        const auto& package = *report.package;
        std::cout << "packer: wrote " << options.package.string() << ": " << package.entries << " entries, "
                  << package.packedFiles << " packed files, " << package.packedKB << " KB"
                  << (options.scrambleKey.empty() ? "" : ", scrambled") << "\n";
    }
    if (report.server) {
        const auto& server = *report.server;
        std::cout << "packer: wrote " << options.server.string() << ":";
        for (const auto& root : server.roots) std::cout << " " << root << "/";
        // The file count and size are per root, so " each" is added once there is more than one:
        // two languages with 10 files print as "10 files, ... each", though 20 were written.
        std::cout << " with " << server.files << " files, " << server.totalKB << " KB"
                  << (server.roots.size() > 1 ? " each" : "") << "; base " << server.baseFiles << ", base little "
                  << server.baseLittleFiles << "; version.txt names " << report.version << "\n";
    }
    // Warnings do not change the exit code; main still returns 0 after printing them.
    for (const auto& warning : report.warnings) std::cerr << "packer: warning: " << warning << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    auto line = Parse(argc, argv);
    if (!line) {
        // A refused command line gets the usage text after the reason. A failure from Pack()
        // further down prints its reason alone.
        std::cerr << "packer: " << line.error() << "\n" << Usage();
        return 1;
    }
    if (line->help) {
        std::cout << Usage();
        return 0;
    }
    auto report = moon::tools::Pack(line->pack);
    if (!report) {
        std::cerr << "packer: " << report.error() << "\n";
        return 1;
    }
    Print(line->pack, *report);
    return 0;
}
