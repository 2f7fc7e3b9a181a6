#include "platform/headless/headless.hpp"

#include "platform/backend.hpp"

namespace ormit::platform {

const Backend& headless_backend()
{
    static const Backend backend { "headless", [] { return false; }, Pacing::Unlimited,
        [](const BackendSettings&) -> std::unique_ptr<Frontend> { return std::make_unique<HeadlessFrontend>(); } };
    return backend;
}

} // namespace ormit::platform
