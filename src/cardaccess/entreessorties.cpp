#include "cardaccess/entreessorties.h"

#include <unistd.h>

void TEntreesSorties::Fermer() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}
