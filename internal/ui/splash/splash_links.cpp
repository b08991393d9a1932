#include "internal/ui/splash/splash_screen.h"

namespace qb::splash {

// QB_SIGN_UP_URL and QB_SETUP_GUIDE_URL come from the build's settings.
SplashLinks BuildLinks() { return {.signUp = QB_SIGN_UP_URL, .setupGuide = QB_SETUP_GUIDE_URL}; }

}  // namespace qb::splash
