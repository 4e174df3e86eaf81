// SPDX-License-Identifier: GPL-3.0-or-later
// Replays files (or every file of folders) through the fuzz target, for builds without libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {
// Reads the whole file into memory and passes it to the target in a single call; a file the stream
// cannot read yields no bytes, so the target then runs with size 0.
void Rejoue(const std::filesystem::path& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    std::vector<char> octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
}
}  // namespace

int main(int argc, char** argv) {
    // LLVMFuzzerInitialize runs once before any input, as libFuzzer would call it; it receives
    // argc and argv by address, so it may change them before the loop reads them.
    LLVMFuzzerInitialize(&argc, &argv);
    int nombre = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            std::vector<std::filesystem::path> fichiers;
            for (const auto& e : std::filesystem::directory_iterator(p)) {
                if (e.is_regular_file()) fichiers.push_back(e.path());
            }
            // directory_iterator gives no set order, so the entries are sorted to replay a folder
            // the same way on every run.
            std::sort(fichiers.begin(), fichiers.end());
            for (const auto& f : fichiers) {
                Rejoue(f);
                ++nombre;
            }
        } else {
            Rejoue(p);
            ++nombre;
        }
    }
    std::printf("%d entrées rejouées\n", nombre);
    // The exit status is 1 when nothing was replayed, for instance when no argument was given.
    return nombre > 0 ? 0 : 1;
}
