#pragma once
// The one failure of the platform side: a file that cannot be written, a
// display that cannot be opened. Its message says what and why.

#include <stdexcept>

namespace ormit::platform {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace ormit::platform
