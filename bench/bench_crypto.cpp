// Our modular exponentiation, DES and AES against OpenSSL, run side by side; after the usual
// table, the ratio ours / OpenSSL of each pair (1.0 = as fast, 3.0 = three times slower).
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

void AesOpenSSL(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    unsigned char cle[32], bloc[16] = {};
    for (int i = 0; i < 32; ++i) cle[i] = static_cast<unsigned char>(i);
    for (auto _ : state) {
        AES_KEY k;
        AES_set_encrypt_key(cle, bits, &k);
        AES_encrypt(bloc, bloc, &k);
        benchmark::DoNotOptimize(bloc);
    }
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
    AES_KEY k;
    AES_set_encrypt_key(cle, 128, &k);
    for (auto _ : state) {
        AES_encrypt(bloc, bloc, &k);
        benchmark::DoNotOptimize(bloc);
    }
}

// A key set with the default options (strong primes, three primality tests of 20 rounds),
// without the file.
void GenRsaQuibo(benchmark::State& state) {
    for (auto _ : state) {
        TGB_RSA rsa;
        rsa.Options.TailledeCles = static_cast<int>(state.range(0));
        if (rsa.Generer() != Sortie) state.SkipWithError("generation failed");
        benchmark::DoNotOptimize(rsa.n.W[1]);
    }
}

void GenRsaOpenSSL(benchmark::State& state) {
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
        EVP_PKEY* cle = nullptr;
        if (EVP_PKEY_keygen_init(ctx) != 1 ||
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, static_cast<int>(state.range(0))) != 1 ||
            EVP_PKEY_keygen(ctx, &cle) != 1) {
            state.SkipWithError("OpenSSL generation failed");
        }
        benchmark::DoNotOptimize(cle);
        EVP_PKEY_free(cle);
        EVP_PKEY_CTX_free(ctx);
    }
}

// Keeps each run's CPU time per iteration (steadier than wall time on a busy machine)
// to print the ratios at the end.
class Rapporteur : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> temps;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Iteration) temps[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(ExpoQuibo)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpoOpenSSL)->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
// Prime searches vary a lot from one key to the next: a few keys give an order of magnitude.
BENCHMARK(GenRsaQuibo)->Arg(2048)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(GenRsaOpenSSL)->Arg(2048)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DesQuibo);
BENCHMARK(DesOpenSSL);
BENCHMARK(DesBlocSeulQuibo);
BENCHMARK(DesBlocSeulOpenSSL);
BENCHMARK(AesQuibo)->Arg(128)->Arg(192)->Arg(256);
BENCHMARK(AesOpenSSL)->Arg(128)->Arg(192)->Arg(256);
BENCHMARK(AesBlocSeulQuibo);
BENCHMARK(AesBlocSeulOpenSSL);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Rapporteur r;
    benchmark::RunSpecifiedBenchmarks(&r);
    std::printf("\nRatio ours / OpenSSL (time per operation):\n");
    for (const auto& [nom, t] : r.temps) {
        auto pos = nom.find("Quibo");
        if (pos == std::string::npos) continue;
        std::string autre = nom;
        autre.replace(pos, 5, "OpenSSL");
        auto it = r.temps.find(autre);
        if (it != r.temps.end() && it->second > 0) {
            std::printf("  %-28s %6.2f\n", nom.substr(0, pos).append(nom.substr(pos + 5)).c_str(),
                        t / it->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
