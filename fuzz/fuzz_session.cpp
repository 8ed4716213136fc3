// A processing session spelt by the bytes: rates, block sizes, MIDI and parameter writes.
#include "SessionDriver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qsfuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return qsfuzz::abortOnFailure(qsfuzz::runSession(data, size));
}
