// hot_update_content: writes the files/ folder and manifest.json of a content source for
// the hot-update benchmark (bench/hot-update.sh): 2,000 files of 1 KB to 4 MB, 100 MiB in
// all, every file in the base list and none packed, so a device on the package's version
// downloads all of them. The same seed gives the same files on every machine.
//
//   hot_update_content <source-dir>
//
// Sizes are skewed the way a game's bundles are: most are a few kilobytes, a handful
// are megabytes. Each size is MIN_SIZE * (MAX_SIZE / MIN_SIZE)^(u^p) for a uniform u,
// with the exponent p found by bisection so the sizes add up to the total; one file
// sits at each end of the range. Contents are generator output, so nothing on the way
// can compress them. Exit 0 when written, 1 with a line on stderr when not.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int FILE_COUNT = 2000;
constexpr std::uint64_t MIN_SIZE = 1024;
constexpr std::uint64_t MAX_SIZE = 4 * 1024 * 1024;
constexpr std::uint64_t TOTAL_SIZE = 100 * 1024 * 1024;
constexpr std::uint32_t SEED = 20261223;
constexpr int FOLDER_COUNT = 20;

std::vector<std::uint64_t> SizesFor(const std::vector<double>& draws, double exponent) {
    const double range = static_cast<double>(MAX_SIZE) / static_cast<double>(MIN_SIZE);
    std::vector<std::uint64_t> sizes;
    sizes.reserve(draws.size());
    for (double u : draws) {
        double size = static_cast<double>(MIN_SIZE) * std::pow(range, std::pow(u, exponent));
        sizes.push_back(std::clamp(static_cast<std::uint64_t>(size), MIN_SIZE, MAX_SIZE));
    }
    return sizes;
}

std::uint64_t Sum(const std::vector<std::uint64_t>& sizes) {
    std::uint64_t total = 0;
    for (std::uint64_t size : sizes) total += size;
    return total;
}

std::vector<std::uint64_t> Sizes(std::mt19937& random) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> draws(FILE_COUNT);
    for (double& u : draws) u = uniform(random);
    draws[0] = 1.0;
    draws[1] = 0.0;
    // A larger exponent pushes more draws towards the small end, so the total falls as
    // the exponent grows.
    double low = 1.0, high = 256.0;
    for (int step = 0; step < 100; ++step) {
        double middle = (low + high) / 2;
        if (Sum(SizesFor(draws, middle)) > TOTAL_SIZE) {
            low = middle;
        } else {
            high = middle;
        }
    }
    std::vector<std::uint64_t> sizes = SizesFor(draws, high);
    // Rounding leaves a few kilobytes over or under; a mid-range file takes them up.
    std::uint64_t total = Sum(sizes);
    auto mid = std::find_if(sizes.begin() + 2, sizes.end(),
                            [](std::uint64_t size) { return size > 64 * MIN_SIZE && size < MAX_SIZE / 2; });
    if (mid != sizes.end()) *mid = *mid + TOTAL_SIZE - total;
    return sizes;
}

// The launcher refuses a server list without the main script, so the first file is it.
std::string PathOf(int index) {
    if (index == 0) return "lua/lua_main.ab";
    return "res/d" + std::to_string(index % FOLDER_COUNT) + "/f" + std::to_string(index) + ".ab";
}

bool WriteFile(const fs::path& file, std::uint64_t size, std::mt19937& random) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return false;
    std::vector<std::uint32_t> words((size + 3) / 4);
    for (std::uint32_t& word : words) word = static_cast<std::uint32_t>(random());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: hot_update_content <source-dir>\n";
        return 1;
    }
    const fs::path source = argv[1];
    std::mt19937 random(SEED);
    std::vector<std::uint64_t> sizes = Sizes(random);
    for (int i = 0; i < FILE_COUNT; ++i) {
        fs::path file = source / "files" / PathOf(i);
        if (!WriteFile(file, sizes[i], random)) {
            std::cerr << "hot_update_content: cannot write " << file.string() << "\n";
            return 1;
        }
    }
    std::ofstream manifest(source / "manifest.json", std::ios::trunc);
    manifest << R"({"version": "1.0.1", "packed": [], "base": ["**"]})" << "\n";
    manifest.close();
    if (!manifest) {
        std::cerr << "hot_update_content: cannot write " << (source / "manifest.json").string() << "\n";
        return 1;
    }
    std::cout << "hot_update_content: " << FILE_COUNT << " files, " << Sum(sizes) << " bytes, largest "
              << *std::max_element(sizes.begin(), sizes.end()) << " bytes\n";
    return 0;
}
