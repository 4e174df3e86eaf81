// SPDX-License-Identifier: GPL-3.0-or-later
// Our modular exponentiation, DES, AES and RSA generation against OpenSSL. Every case runs in
// repetitions shuffled among the others (random interleaving); after the usual table, the
// ratio ours / OpenSSL of the medians of each pair (1.0 = as fast, 3.0 = three times slower).
// AES is compared with OpenSSL's EVP path, the one that uses the processor's AES instructions.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/aes.h>
#include <openssl/bn.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crypto/blocs.h"
#include "crypto/longcalc.h"
#include "crypto/rsa.h"
#include "crypto/unitaes.h"
#include "crypto/unitdes.h"

namespace {

TCALCUL Hasard(std::mt19937_64& g, int bits, bool impair) {
    TCALCUL a;
    int n = (bits + 31) / 32;
    for (int i = 1; i <= n; ++i) a.W[i] = static_cast<std::uint32_t>(g());
    if (bits % 32) a.W[n] &= (1u << (bits % 32)) - 1;
    a.W[n] |= 1u << ((bits - 1) % 32);
    if (impair) a.W[1] |= 1;
    a.W[0] = static_cast<std::uint32_t>(n);
    return a;
}

BIGNUM* VersBN(const TCALCUL& a) {
    std::vector<unsigned char> o(4 * a.W[0]);
    for (std::size_t i = 0; i < o.size(); ++i)
        o[i] = static_cast<unsigned char>(a.W[1 + i / 4] >> (8 * (i % 4)));
    return BN_lebin2bn(o.data(), static_cast<int>(o.size()), nullptr);
}

// Operands of an RSA private operation of `bits` bits: full-size base, exponent, modulus.
struct Operandes {
    TCALCUL x, e, m;
    explicit Operandes(int bits) {
        std::mt19937_64 g(static_cast<unsigned>(bits));
        m = Hasard(g, bits, true);
        x = Hasard(g, bits - 1, false);
        e = Hasard(g, bits, false);
    }
};

void ExpoQuibo(benchmark::State& state) {
    Operandes o(static_cast<int>(state.range(0)));
    TCALCUL r;
    for (auto _ : state) {
        ExpoModulaire(o.x, o.e, o.m, r);
        benchmark::DoNotOptimize(r.W[1]);
    }
}

void ExpoOpenSSL(benchmark::State& state) {
    Operandes o(static_cast<int>(state.range(0)));
    BIGNUM *x = VersBN(o.x), *e = VersBN(o.e), *m = VersBN(o.m), *r = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    for (auto _ : state) {
        BN_mod_exp(r, x, e, m, ctx);
        benchmark::DoNotOptimize(r);
    }
    BN_CTX_free(ctx);
    BN_free(x);
    BN_free(e);
    BN_free(m);
    BN_free(r);
}

void DesQuibo(benchmark::State& state) {
    OCTET cle[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1},
          bloc[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        DesBloc(cle, bloc, bloc, true);
        benchmark::DoNotOptimize(bloc);
    }
}

void DesOpenSSL(benchmark::State& state) {
    DES_cblock cle = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1},
               bloc = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto _ : state) {
        DES_key_schedule ks;
        DES_set_key_unchecked(&cle, &ks);
        DES_ecb_encrypt(&bloc, &bloc, &ks, DES_ENCRYPT);
        benchmark::DoNotOptimize(bloc);
    }
}

void DesBlocSeulQuibo(benchmark::State& state) {
    OCTET cle[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1},
          bloc[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DES_TOUR k[16];
    DES_GET_K(cle, k);
    for (auto _ : state) {
        DES_EXEC(1, k, bloc, bloc);
        benchmark::DoNotOptimize(bloc);
    }
}

void DesBlocSeulOpenSSL(benchmark::State& state) {
    DES_cblock cle = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1},
               bloc = {1, 2, 3, 4, 5, 6, 7, 8};
    DES_key_schedule ks;
    DES_set_key_unchecked(&cle, &ks);
    for (auto _ : state) {
        DES_ecb_encrypt(&bloc, &bloc, &ks, DES_ENCRYPT);
        benchmark::DoNotOptimize(bloc);
    }
}

void AesQuibo(benchmark::State& state) {
    const int octets = static_cast<int>(state.range(0)) / 8;
    OCTET cle[32], bloc[16] = {};
    for (int i = 0; i < 32; ++i) cle[i] = static_cast<OCTET>(i);
    for (auto _ : state) {
        AesBloc(cle, octets, bloc, bloc, true);
        benchmark::DoNotOptimize(bloc);
    }
}

const EVP_CIPHER* AesEvp(int bits) {
    return bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// Key schedule and one block, as AesBloc does.
void AesOpenSSL(benchmark::State& state) {
    const EVP_CIPHER* algo = AesEvp(static_cast<int>(state.range(0)));
    unsigned char cle[32], bloc[16] = {};
    for (int i = 0; i < 32; ++i) cle[i] = static_cast<unsigned char>(i);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int l = 0;
    for (auto _ : state) {
        EVP_EncryptInit_ex(ctx, algo, nullptr, cle, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, bloc, &l, bloc, 16);
        benchmark::DoNotOptimize(bloc);
    }
    EVP_CIPHER_CTX_free(ctx);
}

void AesBlocSeulQuibo(benchmark::State& state) {
    OCTET cle[16] = {}, bloc[16] = {};
    AES_CLES rk;
    int nr = AesPrepareChiffrement(rk, cle, 128);
    for (auto _ : state) {
        AesChiffreBloc(rk, nr, bloc, bloc);
        benchmark::DoNotOptimize(bloc);
    }
}

void AesBlocSeulOpenSSL(benchmark::State& state) {
    unsigned char cle[16] = {}, bloc[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, cle, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int l = 0;
    for (auto _ : state) {
        EVP_EncryptUpdate(ctx, bloc, &l, bloc, 16);
        benchmark::DoNotOptimize(bloc);
    }
    EVP_CIPHER_CTX_free(ctx);
}

// A key set with the default options (strong primes, three primality tests of 20 rounds),
// without the file. Our generation ends with its key test (101 rounds of encryption and
// decryption both ways): paired with OpenSSL's generation followed by its own key check.
void GenRsaAvecTestQuibo(benchmark::State& state) {
    for (auto _ : state) {
        TGB_RSA rsa;
        rsa.Options.TailledeCles = static_cast<int>(state.range(0));
        if (rsa.Generer() != Sortie) state.SkipWithError("generation failed");
        benchmark::DoNotOptimize(rsa.n.W[1]);
    }
}

EVP_PKEY* GenereOpenSSL(int bits) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* cle = nullptr;
    if (EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) != 1 ||
        EVP_PKEY_keygen(ctx, &cle) != 1) {
        cle = nullptr;
    }
    EVP_PKEY_CTX_free(ctx);
    return cle;
}

void GenRsaAvecTestOpenSSL(benchmark::State& state) {
    for (auto _ : state) {
        EVP_PKEY* cle = GenereOpenSSL(static_cast<int>(state.range(0)));
        EVP_PKEY_CTX* verif = cle ? EVP_PKEY_CTX_new(cle, nullptr) : nullptr;
        if (cle == nullptr || EVP_PKEY_check(verif) != 1) state.SkipWithError("OpenSSL failed");
        benchmark::DoNotOptimize(cle);
        EVP_PKEY_CTX_free(verif);
        EVP_PKEY_free(cle);
    }
}

void GenRsaSansTestOpenSSL(benchmark::State& state) {
    for (auto _ : state) {
        EVP_PKEY* cle = GenereOpenSSL(static_cast<int>(state.range(0)));
        if (cle == nullptr) state.SkipWithError("OpenSSL generation failed");
        benchmark::DoNotOptimize(cle);
        EVP_PKEY_free(cle);
    }
}

// Our key test alone, the same 101 rounds on a fixed key: the generation without it is the
// difference of the two medians (reported apart below).
void TestCleRsaQuibo(benchmark::State& state) {
    static TGB_RSA* rsa = [&] {
        auto* r = new TGB_RSA;
        r->Options.TailledeCles = static_cast<int>(state.range(0));
        if (r->Generer() != Sortie) return static_cast<TGB_RSA*>(nullptr);
        return r;
    }();
    if (rsa == nullptr) {
        state.SkipWithError("generation failed");
        return;
    }
    std::mt19937_64 g(7);
    TCALCUL m, x, y;
    for (auto _ : state) {
        for (int tour = 0; tour <= 100; ++tour) {
            m = Hasard(g, static_cast<int>(state.range(0)) - 2, false);
            ExpoModulaire(m, rsa->e, rsa->n, x);
            ExpoModulaire(x, rsa->d, rsa->n, y);
            ExpoModulaire(m, rsa->d, rsa->n, x);
            ExpoModulaire(x, rsa->e, rsa->n, y);
        }
        benchmark::DoNotOptimize(y.W[1]);
    }
}

// Keeps each case's median CPU time per iteration (steadier than wall time on a busy machine)
// to print the ratios at the end.
class Rapporteur : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> temps;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                std::string nom = r.benchmark_name();
                nom.erase(nom.rfind("_median"));
                temps[nom] = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(ExpoQuibo)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpoOpenSSL)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
// Prime searches vary a lot from one key to the next: a few keys give an order of magnitude.
BENCHMARK(GenRsaAvecTestQuibo)->Arg(2048)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(GenRsaAvecTestOpenSSL)->Arg(2048)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(GenRsaSansTestOpenSSL)->Arg(2048)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(TestCleRsaQuibo)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DesQuibo);
BENCHMARK(DesOpenSSL);
BENCHMARK(DesBlocSeulQuibo);
BENCHMARK(DesBlocSeulOpenSSL);
BENCHMARK(AesQuibo)->Arg(128)->Arg(192)->Arg(256);
BENCHMARK(AesOpenSSL)->Arg(128)->Arg(192)->Arg(256);
BENCHMARK(AesBlocSeulQuibo);
BENCHMARK(AesBlocSeulOpenSSL);

int main(int argc, char** argv) {
    // Repetitions shuffled among the cases, medians kept; the command line may override.
    std::vector<char*> args(argv, argv + argc);
    std::string rep = "--benchmark_repetitions=5",
                mel = "--benchmark_enable_random_interleaving=true",
                mt = "--benchmark_min_time=0.2";
    args.insert(args.begin() + 1, {rep.data(), mel.data(), mt.data()});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    Rapporteur r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\nRatio ours / OpenSSL (medians of the time per operation):\n");
    auto ratio = [](const std::string& nom, double a, double b) {
        std::printf("RATIO crypto.%s %.3f\n", nom.c_str(), a / b);
    };
    for (const auto& [nom, t] : r.temps) {
        auto pos = nom.find("Quibo");
        if (pos == std::string::npos) continue;
        std::string autre = nom;
        autre.replace(pos, 5, "OpenSSL");
        auto it = r.temps.find(autre);
        if (it != r.temps.end() && it->second > 0) {
            ratio(nom.substr(0, pos).append(nom.substr(pos + 5)), t, it->second);
        }
    }
    // Our generation without its key test: the generation less the test alone.
    auto avec = r.temps.find("GenRsaAvecTestQuibo/2048/iterations:3");
    auto test = r.temps.find("TestCleRsaQuibo/2048/iterations:1");
    auto sans = r.temps.find("GenRsaSansTestOpenSSL/2048/iterations:3");
    if (avec != r.temps.end() && test != r.temps.end() && sans != r.temps.end()) {
        std::printf("  our key test alone: %.1f ms of the %.1f ms generation\n", test->second,
                    avec->second);
        ratio("GenRsaSansTest/2048(ours_less_our_key_test)", avec->second - test->second,
              sans->second);
    }
    benchmark::Shutdown();
    return 0;
}
