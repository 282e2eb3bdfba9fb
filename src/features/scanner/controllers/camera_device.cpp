/*
 * Keeps the one process-wide camera factory in a function-local static; setFactory replaces it and
 * factory() reads it.
 */
#include "features/scanner/controllers/camera_device.h"

namespace {
Camera::Factory &current()
{
    static Camera::Factory f;
    return f;
}
} // namespace

namespace Camera {

void setFactory(Factory factory)
{
    current() = std::move(factory);
}

const Factory &factory()
{
    return current();
}

} // namespace Camera
