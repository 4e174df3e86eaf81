// Serial line of a card context.
#pragma once

#include <string>

class TEntreesSorties {
public:
    TEntreesSorties() = default;
    TEntreesSorties(const TEntreesSorties&) = delete;
    TEntreesSorties& operator=(const TEntreesSorties&) = delete;
    ~TEntreesSorties() { Fermer(); }

    bool EstOuvert() const { return fd_ >= 0; }
    void Fermer();

private:
    int fd_ = -1;
};
