// GTK 3 backend of gui.h: a GtkWindow holding a GtkFixed, GtkLabels for the
// transparent labels (GtkLabel draws no background of its own) and GtkButtons.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/gtk/accessibility_bridge.h"
#include "platform/gtk/frame_x11.h"
#include "platform/gui.h"
#include "platform/reading_order.h"

namespace platform {
namespace {

// Faces tried after the one a control asks for, so that Chinese captions
// render on a Linux desktop that lacks it (setup-deps installs WenQuanYi).
constexpr const char* CJK_FALLBACK_FACES =
    "WenQuanYi Micro Hei,Noto Sans CJK SC,Source Han Sans SC,Droid Sans Fallback,AR PL UMing CN,sans-serif";

// The platform-default button look pads so much that a two-character caption
// no longer fits a 48-pixel button; keep the frame, drop most of the padding.
constexpr const char* BUTTON_CSS = "button { padding: 2px 4px; min-width: 0; min-height: 0; }";

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GObjectDeleter {
    void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct AttrListDeleter {
    void operator()(PangoAttrList* p) const { pango_attr_list_unref(p); }
};
struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* p) const { pango_font_description_free(p); }
};
struct WidgetDestroyer {
    void operator()(GtkWidget* p) const { gtk_widget_destroy(p); }
};
struct SourceDestroyer {
    void operator()(GSource* p) const {
        g_source_destroy(p);
        g_source_unref(p);
    }
};

struct Control {
    std::string name;  // GB18030, as the caller knows it
    ControlKind kind;
    Rect place;
    GtkWidget* widget;  // owned by the window
};

struct Window {
    const WindowEvents* events = nullptr;
    Rect outer;         // the frame's place and size, decorations included
    GtkWidget* client;  // the container of the controls, sized to what the frame leaves
    std::unique_ptr<GtkWidget, WidgetDestroyer> toplevel;
    std::vector<Control> controls;
    std::vector<std::size_t> readingOrder;  // indexes into controls
};

// gui.h hands out no window handle: the backend keeps its one window here,
// null while there is none. Only the interface thread touches it; other
// threads reach that thread through the main-loop source below.
Window* mainWindow = nullptr;

std::string utf8(std::string_view gb18030) { return gb18030ToUtf8(gb18030); }

Control* findControl(std::string_view name) {
    if (!mainWindow) return nullptr;
    for (Control& control : mainWindow->controls)
        if (control.name == name) return &control;
    return nullptr;
}

struct PixbufListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// The program's name (WM_CLASS) and its icon come from the executable's file
// name, like its .desktop file. Call before gtk_init (the name) and after it (the icon).
struct ProgramFile {
    GCharPtr name;
    GCharPtr dir;
};

ProgramFile programFile() {
    const GCharPtr exe{g_file_read_link("/proc/self/exe", nullptr)};
    if (!exe) return {};
    return {GCharPtr{g_path_get_basename(exe.get())}, GCharPtr{g_path_get_dirname(exe.get())}};
}

// A PNG file decoded by the PNG loader named outright: gdk_pixbuf_new_from_file
// would first guess the type from the name and the bytes through the shared
// MIME database, which costs more than decoding these small pictures.
GdkPixbuf* readPng(const char* path) {
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path, &contents, &size, nullptr)) return nullptr;
    const GCharPtr bytes{contents};
    const GObjectPtr<GdkPixbufLoader> loader{gdk_pixbuf_loader_new_with_type("png", nullptr)};
    if (!loader) return nullptr;
    const auto* data = reinterpret_cast<const guchar*>(bytes.get());
    const bool written = gdk_pixbuf_loader_write(loader.get(), data, size, nullptr);
    // Closed in any case: a loader must be closed before it is freed.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

// The sizes the build installs (TESSMOOR_ICON_SIZES, from the icon's script).
// Window managers show up to 128 pixels; larger ones only cost memory here.
constexpr int ICON_SIZES[] = {TESSMOOR_ICON_SIZES};
constexpr int LARGEST_ICON_SHOWN = 128;

// The icon files are read straight from ../share/icons/hicolor beside the
// executable, where both the build tree and an installed prefix keep them.
// Going through GtkIconTheme instead parses every theme's index at start,
// which costs 3 MiB for one picture; it remains the fallback.
void useIcon(const ProgramFile& program) {
    if (!program.name) return;
    std::unique_ptr<GList, PixbufListDeleter> icons;
    for (const int size : ICON_SIZES) {
        if (size > LARGEST_ICON_SHOWN) continue;
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::string file = std::string(program.name.get()) + ".png";
        const GCharPtr path{g_build_filename(program.dir.get(), "..", "share", "icons", "hicolor", folder.c_str(),
                                             "apps", file.c_str(), nullptr)};
        if (GdkPixbuf* pixbuf = readPng(path.get())) icons.reset(g_list_append(icons.release(), pixbuf));
    }
    if (icons)
        gtk_window_set_default_icon_list(icons.get());
    else
        gtk_window_set_default_icon_name(program.name.get());
}

void styleLabel(GtkWidget* label, const ControlSpec& spec) {
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    const std::unique_ptr<PangoAttrList, AttrListDeleter> attributes{pango_attr_list_new()};
    if (spec.font) {
        const std::unique_ptr<PangoFontDescription, FontDescriptionDeleter> font{pango_font_description_new()};
        const std::string faces = utf8(spec.font->face) + "," + CJK_FALLBACK_FACES;
        pango_font_description_set_family(font.get(), faces.c_str());
        // Absolute size is the em height in device pixels: the character height.
        pango_font_description_set_absolute_size(font.get(), spec.font->pixelHeight * PANGO_SCALE);
        pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(spec.font->weight));
        pango_attr_list_insert(attributes.get(), pango_attr_font_desc_new(font.get()));
    }
    if (spec.textColour) {
        const auto channel = [](std::uint8_t value) { return static_cast<guint16>(value * 257); };
        pango_attr_list_insert(attributes.get(),
                               pango_attr_foreground_new(channel(spec.textColour->red), channel(spec.textColour->green),
                                                         channel(spec.textColour->blue)));
    }
    gtk_label_set_attributes(GTK_LABEL(label), attributes.get());
}

GtkWidget* makeControl(const ControlSpec& spec, GtkCssProvider* buttonStyle) {
    const std::string caption = utf8(spec.caption);
    GtkWidget* widget = nullptr;
    switch (spec.kind) {
        case ControlKind::TransparentLabel:
            widget = gtk_label_new(caption.c_str());
            styleLabel(widget, spec);
            break;
        case ControlKind::PushButton:
            widget = gtk_button_new_with_label(caption.c_str());
            gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(buttonStyle),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            break;
    }
    // The widget name carries the control's name, for CSS and for accessibility tools.
    gtk_widget_set_name(widget, utf8(spec.name).c_str());
    gtk_widget_set_size_request(widget, spec.place.width, spec.place.height);
    return widget;
}

// GtkFixed grows a child to its minimum size; a caption a pixel or two wider
// than its label would move the layout. Every control gets exactly its place,
// as on the other platforms, and a caption too wide simply runs over.
void placeControlsExactly(GtkWidget*, GdkRectangle* area, gpointer data) {
    for (const Control& control : static_cast<Window*>(data)->controls) {
        GtkAllocation allocation{area->x + control.place.left, area->y + control.place.top, control.place.width,
                                 control.place.height};
        gtk_widget_size_allocate(control.widget, &allocation);
    }
}

// A label that is another control's caption: LABEL_FOR on it and LABELLED_BY
// on the other, so that a reader on "7.14" can tell what the number is.
void relateLabels(const WindowSpec& spec, const Window& window) {
    for (std::size_t i = 0; i < spec.controls.size(); ++i) {
        if (spec.controls[i].labelFor.empty()) continue;
        for (const Control& target : window.controls) {
            if (target.name != spec.controls[i].labelFor) continue;
            AtkObject* label = gtk_widget_get_accessible(window.controls[i].widget);
            AtkObject* labelled = gtk_widget_get_accessible(target.widget);
            atk_object_add_relationship(label, ATK_RELATION_LABEL_FOR, labelled);
            atk_object_add_relationship(labelled, ATK_RELATION_LABELLED_BY, label);
        }
    }
}

// Screen readers read a dialog's text as the dialog appears, before its
// focused control; a frame they announce by its title alone. So to them the
// window is a dialog, whose text is its description: what its labels say, in
// reading order. (Orca would otherwise gather a dialog's text from the labels
// that caption nothing, and of those only the ones of three words or more,
// split at spaces: a caption and what it captions are left out, and a Chinese
// sentence is one word.) Only the accessible changes: the window manager still
// sees an ordinary top-level window, framed and placed as before.
void presentAsDialog(const Window& window) {
    atk_object_set_role(gtk_widget_get_accessible(window.toplevel.get()), ATK_ROLE_DIALOG);
}

// Again whenever a label's caption changes: the version arrives after the window is made.
void describeWindow(const Window& window) {
    std::string text;
    for (const std::size_t i : window.readingOrder) {
        const Control& control = window.controls[i];
        if (control.kind != ControlKind::TransparentLabel) continue;
        const std::string_view caption = gtk_label_get_text(GTK_LABEL(control.widget));
        if (caption.empty()) continue;  // an empty version says nothing, as on the screen
        if (!text.empty()) text += ' ';
        text += caption;
    }
    atk_object_set_description(gtk_widget_get_accessible(window.toplevel.get()), text.c_str());
}

// Sizes the client area so that client and frame together make the outer size.
// GTK sizes in application pixels, the extents are device pixels: a side that
// does not divide evenly by the scale rounds up, so the frame never outgrows the outer size.
void fitFrame(Window& window, const FrameExtents& extents) {
    const int scale = std::max(1, gtk_widget_get_scale_factor(window.toplevel.get()));
    const auto logical = [scale](int pixels) { return (std::max(0, pixels) + scale - 1) / scale; };
    const int width = std::max(1, window.outer.width - logical(extents.left) - logical(extents.right));
    const int height = std::max(1, window.outer.height - logical(extents.top) - logical(extents.bottom));
    int oldWidth = 0, oldHeight = 0;
    gtk_widget_get_size_request(window.client, &oldWidth, &oldHeight);
    if (width != oldWidth || height != oldHeight) gtk_widget_set_size_request(window.client, width, height);
}

// Off X11 (Wayland) GTK draws the frame itself when the compositor leaves
// decorations to its clients: a title bar above the client area, inside the
// window's outer size. The shadows around it are not part of the window.
FrameExtents drawnFrame(GtkWidget* toplevel, GtkWidget* client) {
    struct Found {
        GtkWidget* client;
        int height = 0;
    } found{client};
    gtk_container_forall(
        GTK_CONTAINER(toplevel),
        [](GtkWidget* child, gpointer data) {
            auto* found = static_cast<Found*>(data);
            if (child == found->client || !gtk_widget_get_visible(child)) return;
            int minimum = 0, natural = 0;
            gtk_widget_get_preferred_height(child, &minimum, &natural);
            found->height += natural;
        },
        &found);
    FrameExtents extents;
    extents.top = found.height * std::max(1, gtk_widget_get_scale_factor(toplevel));
    return extents;
}

// The frame may come or change after the window is mapped: a window manager
// that makes no estimate, a late answer, another theme.
gboolean onPropertyNotify(GtkWidget*, GdkEventProperty* event, gpointer data) {
    if (!isFrameExtents(event->atom)) return FALSE;
    if (auto extents = frameExtents(event->window)) fitFrame(*static_cast<Window*>(data), *extents);
    return FALSE;
}

void onClicked(GtkButton*, gpointer data) {
    const auto* control = static_cast<const Control*>(data);
    if (mainWindow && mainWindow->events->clicked) mainWindow->events->clicked(control->name);
}

gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    const auto* window = static_cast<const Window*>(data);
    const bool accept = !window->events->closeRequested || window->events->closeRequested();
    if (accept) endProgram(0);
    return TRUE;  // the window goes when the loop ends, not before
}

// Other threads reach the interface thread through one main-loop source that
// the window owns: the front stores what they ask for and wakes the loop, which
// allocates nothing. (A GSource made on a fade thread and freed on this one
// would be synchronised only inside GLib, where ThreadSanitizer cannot see it.)
gboolean prepareCrossThreadWork(GSource*, gint* timeout) {
    *timeout = -1;
    return detail::crossThreadWorkPending();
}

gboolean checkCrossThreadWork(GSource*) { return detail::crossThreadWorkPending(); }

gboolean dispatchCrossThreadWork(GSource*, GSourceFunc, gpointer) {
    detail::doCrossThreadWork();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs crossThreadWorkFuncs = {
    prepareCrossThreadWork, checkCrossThreadWork, dispatchCrossThreadWork, nullptr, nullptr, nullptr};

// The container of the controls. GTK keeps its children in the order they
// were put, which is the definition's; its accessible gives them to screen
// readers in reading order instead, so "say all" reads the caption before the
// version and the hint last, while what is drawn and focused stays as it is.
struct ReadingFixed {
    GtkFixed parent;
};
struct ReadingFixedClass {
    GtkFixedClass parent;
};
struct ReadingFixedAccessible {
    GtkContainerAccessible parent;
};
struct ReadingFixedAccessibleClass {
    GtkContainerAccessibleClass parent;
};

struct GListDeleter {
    void operator()(GList* list) const { g_list_free(list); }
};

std::vector<GtkWidget*> childrenInReadingOrder(GtkWidget* fixed) {
    const std::unique_ptr<GList, GListDeleter> list{gtk_container_get_children(GTK_CONTAINER(fixed))};
    std::vector<std::pair<Rect, GtkWidget*>> children;
    for (GList* item = list.get(); item; item = item->next) {
        GtkWidget* child = GTK_WIDGET(item->data);
        Rect place{};
        gtk_container_child_get(GTK_CONTAINER(fixed), child, "x", &place.left, "y", &place.top, nullptr);
        children.emplace_back(place, child);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return readsBefore(a.first, b.first); });
    std::vector<GtkWidget*> widgets;
    for (const auto& child : children) widgets.push_back(child.second);
    return widgets;
}

AtkObject* refChildInReadingOrder(AtkObject* accessible, gint index) {
    GtkWidget* fixed = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (!fixed || index < 0) return nullptr;
    const std::vector<GtkWidget*> children = childrenInReadingOrder(fixed);
    if (static_cast<std::size_t>(index) >= children.size()) return nullptr;
    AtkObject* child = gtk_widget_get_accessible(children[static_cast<std::size_t>(index)]);
    // A child whose parent is set finds its index among that parent's
    // children, so in this order. Set once: each setting is announced.
    if (child->accessible_parent != accessible) atk_object_set_parent(child, accessible);
    return ATK_OBJECT(g_object_ref(child));
}

G_DEFINE_TYPE(ReadingFixedAccessible, reading_fixed_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)
void reading_fixed_accessible_class_init(ReadingFixedAccessibleClass* klass) {
    ATK_OBJECT_CLASS(klass)->ref_child = refChildInReadingOrder;
}
void reading_fixed_accessible_init(ReadingFixedAccessible*) {}

G_DEFINE_TYPE(ReadingFixed, reading_fixed, GTK_TYPE_FIXED)
void reading_fixed_class_init(ReadingFixedClass* klass) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), reading_fixed_accessible_get_type());
}
void reading_fixed_init(ReadingFixed*) {}

}  // namespace

namespace detail {

bool runWindowLoop(const WindowSpec& spec, const WindowEvents& events) {
    const ProgramFile program = programFile();
    if (program.name) g_set_prgname(program.name.get());
    if (!gtk_init_check(nullptr, nullptr)) {
        g_printerr("cannot open the display\n");
        return false;
    }
    useIcon(program);
    const GObjectPtr<GtkCssProvider> buttonStyle{gtk_css_provider_new()};
    gtk_css_provider_load_from_data(buttonStyle.get(), BUTTON_CSS, -1, nullptr);

    Window window;
    window.events = &events;
    window.outer = spec.place;
    window.toplevel.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* toplevel = GTK_WINDOW(window.toplevel.get());
    gtk_window_set_title(toplevel, utf8(spec.caption).c_str());
    gtk_window_set_resizable(toplevel, FALSE);
    // Under Wayland the compositor places windows: this does nothing there.
    gtk_window_move(toplevel, spec.place.left, spec.place.top);

    GtkWidget* fixed = GTK_WIDGET(g_object_new(reading_fixed_get_type(), nullptr));
    gtk_widget_set_size_request(fixed, spec.place.width, spec.place.height);
    gtk_container_add(GTK_CONTAINER(toplevel), fixed);
    window.client = fixed;
    window.controls.reserve(spec.controls.size());
    for (const ControlSpec& control : spec.controls) {
        GtkWidget* widget = makeControl(control, buttonStyle.get());
        gtk_fixed_put(GTK_FIXED(fixed), widget, control.place.left, control.place.top);
        window.controls.push_back({std::string(control.name), control.kind, control.place, widget});
    }
    relateLabels(spec, window);
    window.readingOrder = readingOrder(spec.controls);
    presentAsDialog(window);
    describeWindow(window);
    for (Control& control : window.controls)
        if (control.kind == ControlKind::PushButton)
            g_signal_connect(control.widget, "clicked", G_CALLBACK(onClicked), &control);
    g_signal_connect(fixed, "size-allocate", G_CALLBACK(placeControlsExactly), &window);
    g_signal_connect(toplevel, "delete-event", G_CALLBACK(onDeleteEvent), &window);
    gtk_widget_show_all(fixed);
    if (isX11(window.toplevel.get())) {
        gtk_widget_add_events(window.toplevel.get(), GDK_PROPERTY_CHANGE_MASK);
        g_signal_connect(toplevel, "property-notify-event", G_CALLBACK(onPropertyNotify), &window);
    }
    gtk_widget_realize(window.toplevel.get());
    if (!isX11(window.toplevel.get())) fitFrame(window, drawnFrame(window.toplevel.get(), fixed));
    // Transparent until the caller's fade says otherwise. Set after realizing:
    // GTK does not carry an opacity set earlier over to the new X window.
    gtk_widget_set_opacity(window.toplevel.get(), 0.0);
    gdk_display_flush(gdk_display_get_default());  // the window exists before `created` runs

    const std::unique_ptr<GSource, SourceDestroyer> crossThread{g_source_new(&crossThreadWorkFuncs, sizeof(GSource))};
    g_source_attach(crossThread.get(), nullptr);

    // Asked before `created` runs, answered while it reads the page.
    const bool frameEstimated = requestFrameEstimate(window.toplevel.get(), spec.place.width, spec.place.height);

    mainWindow = &window;
    if (events.created) events.created();
    // The window manager answers within milliseconds; this bounds a hung one.
    constexpr std::chrono::milliseconds FRAME_ESTIMATE_WAIT{200};
    if (frameEstimated)
        if (auto extents = awaitFrameEstimate(gtk_widget_get_window(window.toplevel.get()), FRAME_ESTIMATE_WAIT))
            fitFrame(window, *extents);
    // A registry slower than this shows the window unannounced rather than late.
    constexpr std::chrono::milliseconds ACCESSIBILITY_REGISTRATION_WAIT{1000};
    awaitAccessibilityRegistration(ACCESSIBILITY_REGISTRATION_WAIT);
    gtk_widget_show(window.toplevel.get());
    gtk_main();
    mainWindow = nullptr;
    // Off the screen now, after the last opacity was applied, rather than
    // whenever the X connection happens to close.
    window.toplevel.reset();
    gdk_display_flush(gdk_display_get_default());
    return true;
}

void wakeInterfaceThread() { g_main_context_wakeup(nullptr); }

void applyOpacity(std::uint8_t alpha) {
    if (mainWindow) gtk_widget_set_opacity(mainWindow->toplevel.get(), alpha / 255.0);
}

void leaveLoop() { gtk_main_quit(); }

}  // namespace detail

void setCaption(std::string_view controlName, std::string_view caption) {
    Control* control = findControl(controlName);
    if (!control) return;
    const std::string text = utf8(caption);
    if (control->kind == ControlKind::PushButton) {
        gtk_button_set_label(GTK_BUTTON(control->widget), text.c_str());
    } else {
        gtk_label_set_text(GTK_LABEL(control->widget), text.c_str());
        describeWindow(*mainWindow);
    }
}

}  // namespace platform
