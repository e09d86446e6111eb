#include "classlib/forms/Classes.h"

namespace {

TExceptionHandler InstalledHandler = nullptr;

} // namespace

void SetExceptionHandler(TExceptionHandler handler) {
    InstalledHandler = handler;
}

void HandleGuardedException(TObject* sender) {
    if (InstalledHandler) InstalledHandler(sender);
}

TComponent::TComponent(TComponent* owner) : Owner_(owner) {
    if (owner) owner->Components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (Owner_) std::erase(Owner_->Components_, this);
}

void TComponent::DestroyComponents() {
    while (!Components_.empty())
        delete Components_.back(); // unlinks itself
}
