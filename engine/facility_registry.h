// The registry through which the application library reaches the native
// facilities. The runner registers each facility under its name; the
// application looks them up by name and interface.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

namespace engine {

// Base of every facility interface.
class Facility {
 public:
  virtual ~Facility() = default;
};

class FacilityRegistry;

// Handed to a facility's registration entry point: where to publish itself,
// and the view (and so the window) it serves.
class Registrar {
 public:
  Registrar(FacilityRegistry& registry, std::string name, GtkWidget* view)
      : registry_(registry), name_(std::move(name)), view_(view) {}

  void publish(std::shared_ptr<Facility> facility);
  [[nodiscard]] GtkWidget* view() const { return view_; }
  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  FacilityRegistry& registry_;
  std::string name_;
  GtkWidget* view_;
};

class FacilityRegistry {
 public:
  explicit FacilityRegistry(GtkWidget* view) : view_(view) {}

  [[nodiscard]] std::unique_ptr<Registrar> registrarFor(const std::string& name) {
    return std::make_unique<Registrar>(*this, name, view_);
  }

  void add(const std::string& name, std::shared_ptr<Facility> facility) {
    facilities_[name] = std::move(facility);
  }

  // The facility registered under `name`, or null when none was registered
  // (or it does not offer `T`).
  template <typename T>
  [[nodiscard]] std::shared_ptr<T> get(const std::string& name) const {
    auto it = facilities_.find(name);
    return it == facilities_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

 private:
  GtkWidget* view_;
  std::map<std::string, std::shared_ptr<Facility>> facilities_;
};

inline void Registrar::publish(std::shared_ptr<Facility> facility) {
  registry_.add(name_, std::move(facility));
}

}  // namespace engine
