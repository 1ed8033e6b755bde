// The second yardstick: a bare gtkmm window under Gtk::Application, the least
// a program on the C++ bindings pays to put a window on screen.
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/label.h>

int main(int argc, char** argv) {
  auto app = Gtk::Application::create(argc, argv, "app.sorvane.bench_bare_gtkmm",
                                      Gio::APPLICATION_NON_UNIQUE);
  Gtk::ApplicationWindow* window = nullptr;
  app->signal_activate().connect([&] {
    window = new Gtk::ApplicationWindow();
    window->set_title("Sorvane");
    window->set_default_size(1512, 895);
    auto* label = Gtk::manage(new Gtk::Label("Sorvane"));
    window->add(*label);
    app->add_window(*window);
    window->show_all();
  });
  const int status = app->run();
  delete window;
  return status;
}
