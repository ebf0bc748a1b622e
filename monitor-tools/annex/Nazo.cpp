/*
 * Reads the identity record once, at construction; name() answers from that stored copy.
 */
#include "monitor-tools/annex/Nazo.h"

#include "monitor-tools/annex/AnnexText.h"

namespace vx::annex {

Nazo::Nazo(NazoDisplay display) : display_(display), nazoId_(getNazoId(display)) {}

std::string Nazo::name() const {
    return nazoId_.name;
}

} // namespace vx::annex
