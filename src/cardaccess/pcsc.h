// PC/SC connector of a card context.
#pragma once

#include <string>
#include <vector>

class TPCSCConnector {
public:
    TPCSCConnector() = default;
    TPCSCConnector(const TPCSCConnector&) = delete;
    TPCSCConnector& operator=(const TPCSCConnector&) = delete;

    // Lists the readers the PC/SC service knows; the list stays empty while no
    // PC/SC service is reachable.
    void EnumereLecteurs();
    const std::vector<std::string>& Lecteurs() const { return lecteurs_; }

private:
    std::vector<std::string> lecteurs_;
};
