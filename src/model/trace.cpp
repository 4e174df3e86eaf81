#include "model/trace.h"

#include <mutex>

#include "host/hote.h"

namespace {

std::mutex g_verrou;
std::vector<std::string> g_liste;

}  // namespace

void AfficherTrace(const std::string& ligne) {
    {
        std::lock_guard<std::mutex> garde(g_verrou);
        g_liste.push_back(ligne);
    }
    HoteCourant().LigneTrace(ligne);
}

void AjouteListeTrace(const std::string& ligne) {
    std::lock_guard<std::mutex> garde(g_verrou);
    g_liste.push_back(ligne);
}

std::vector<std::string> ListeTrace() {
    std::lock_guard<std::mutex> garde(g_verrou);
    return g_liste;
}

std::vector<std::string> PrendListeTrace() {
    std::lock_guard<std::mutex> garde(g_verrou);
    std::vector<std::string> r;
    r.swap(g_liste);
    return r;
}

void RemetListeTrace(std::vector<std::string> lignes) {
    std::lock_guard<std::mutex> garde(g_verrou);
    lignes.insert(lignes.end(), g_liste.begin(), g_liste.end());
    g_liste.swap(lignes);
}

void VideListeTrace() {
    std::lock_guard<std::mutex> garde(g_verrou);
    g_liste.clear();
}
