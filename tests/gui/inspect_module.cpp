// A GTK module for the window tests: loaded into the real updater through
// GTK_MODULES, it writes what GTK shows to the file named by
// TESSMOOR_INSPECT_REPORT, as JSON, whenever that changes. The updater itself
// knows nothing about it.
//
// {"windows": [{"title", "xid", "mapped", "resizable", "width", "height",
//               "controls": [{"kind": "label"|"button", "name", "caption", "x", "y", "width", "height",
//                             "sensitive", "visible", "focus",
//                             "font": {"family", "pixels", "absolute", "weight"} | null,
//                             "colour": [r, g, b] | null, "unknown_glyphs", "faces": [...]}]}]}
// Controls are the named labels and buttons, in the order of their container;
// x and y are relative to the window's client area (the window's child: a
// title bar GTK draws itself, as on Wayland, lies outside it). "focus": the
// control is its window's focus widget.
//
// With TESSMOOR_INSPECT_OPACITY it also appends every opacity a window is
// given, as 0..255, one a line, at once: the last one is set just before the
// window goes, too late for anyone to read it off the X server.
//
// Under Wayland, where there is no X window, "xid" is 0.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "json_writer.h"

namespace {

// The faces Pango really picked for the caption, and how many characters no face had.
void labelRendering(JsonWriter& json, GtkLabel* label) {
    PangoLayout* layout = gtk_label_get_layout(label);
    std::set<std::string> faces;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
        if (!run || !run->item->analysis.font) continue;
        PangoFontDescription* described = pango_font_describe(run->item->analysis.font);
        faces.insert(pango_font_description_get_family(described));
        pango_font_description_free(described);
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    json.key("unknown_glyphs").value(pango_layout_get_unknown_glyphs_count(layout)).key("faces").beginArray();
    for (const std::string& face : faces) json.value(face);
    json.endArray();
}

void labelLook(JsonWriter& json, GtkLabel* label) {
    const PangoFontDescription* font = nullptr;
    const PangoColor* colour = nullptr;
    PangoAttrIterator* iter = nullptr;
    if (PangoAttrList* attributes = gtk_label_get_attributes(label)) {
        iter = pango_attr_list_get_iterator(attributes);
        if (auto* desc = reinterpret_cast<PangoAttrFontDesc*>(pango_attr_iterator_get(iter, PANGO_ATTR_FONT_DESC)))
            font = desc->desc;
        if (auto* fg = reinterpret_cast<PangoAttrColor*>(pango_attr_iterator_get(iter, PANGO_ATTR_FOREGROUND)))
            colour = &fg->color;
    }
    json.key("font");
    if (font) {
        json.beginObject().key("family").value(pango_font_description_get_family(font));
        json.key("pixels").value(pango_font_description_get_size(font) / double(PANGO_SCALE));
        json.key("absolute").value(pango_font_description_get_size_is_absolute(font) != FALSE);
        json.key("weight").value(static_cast<int>(pango_font_description_get_weight(font))).endObject();
    } else {
        json.null();
    }
    json.key("colour");
    if (colour)
        json.beginArray().value(colour->red / 257).value(colour->green / 257).value(colour->blue / 257).endArray();
    else
        json.null();
    if (iter) pango_attr_iterator_destroy(iter);
    labelRendering(json, label);
}

void describeControls(JsonWriter& json, GtkWidget* widget, GtkWidget* client) {
    const bool label = GTK_IS_LABEL(widget), button = GTK_IS_BUTTON(widget);
    const char* name = gtk_widget_get_name(widget);
    const bool named = name && g_strcmp0(name, G_OBJECT_TYPE_NAME(widget)) != 0;
    if ((label || button) && named) {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(widget, client, 0, 0, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        const char* caption = label ? gtk_label_get_text(GTK_LABEL(widget)) : gtk_button_get_label(GTK_BUTTON(widget));
        json.beginObject().key("kind").value(label ? "label" : "button").key("name").value(name);
        json.key("caption").value(caption ? caption : "").key("x").value(x).key("y").value(y);
        json.key("width").value(a.width).key("height").value(a.height);
        json.key("sensitive").value(gtk_widget_is_sensitive(widget) != FALSE);
        json.key("visible").value(gtk_widget_is_visible(widget) != FALSE);
        json.key("focus").value(gtk_widget_is_focus(widget) != FALSE);
        if (label) labelLook(json, GTK_LABEL(widget));
        json.endObject();
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            describeControls(json, GTK_WIDGET(child->data), client);
        g_list_free(children);
    }
}

std::string report() {
    JsonWriter json;
    json.beginObject().key("windows").beginArray();
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (!gtk_widget_get_visible(window)) continue;
        GdkWindow* native = gtk_widget_get_window(window);
        GtkAllocation a;
        gtk_widget_get_allocation(window, &a);
        GtkWidget* client = gtk_bin_get_child(GTK_BIN(window));
        const char* title = gtk_window_get_title(GTK_WINDOW(window));
        json.beginObject().key("title").value(title ? title : "");
        json.key("xid").value(native && GDK_IS_X11_WINDOW(native) ? gdk_x11_window_get_xid(native) : 0);
        json.key("mapped").value(gtk_widget_get_mapped(window) != FALSE);
        json.key("resizable").value(gtk_window_get_resizable(GTK_WINDOW(window)) != FALSE);
        json.key("width").value(a.width).key("height").value(a.height).key("controls").beginArray();
        describeControls(json, window, client ? client : window);
        json.endArray().endObject();
    }
    g_list_free(toplevels);
    return json.endArray().endObject().text() + "\n";
}

gboolean writeReport(gpointer path) {
    static std::string last;
    std::string now = report();
    if (now == last) return G_SOURCE_CONTINUE;
    const std::string file = static_cast<const char*>(path), tmp = file + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        std::fwrite(now.data(), 1, now.size(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), file.c_str());
        last = std::move(now);
    }
    return G_SOURCE_CONTINUE;
}

void recordOpacity(GObject* window, GParamSpec*, gpointer path) {
    if (FILE* f = std::fopen(static_cast<const char*>(path), "ab")) {
        std::fprintf(f, "%ld\n", std::lround(gtk_widget_get_opacity(GTK_WIDGET(window)) * 255));
        std::fclose(f);
    }
}

// Every window, as it is realized, reports its opacities from then on.
gboolean watchOpacity(GSignalInvocationHint*, guint, const GValue* parameters, gpointer path) {
    GObject* widget = static_cast<GObject*>(g_value_get_object(&parameters[0]));
    if (GTK_IS_WINDOW(widget)) g_signal_connect(widget, "notify::opacity", G_CALLBACK(recordOpacity), path);
    return TRUE;  // and keep watching
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    if (const char* path = g_getenv("TESSMOOR_INSPECT_REPORT")) g_timeout_add(40, writeReport, g_strdup(path));
    if (const char* path = g_getenv("TESSMOOR_INSPECT_OPACITY")) {
        g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once its class does; static types stay
        g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, watchOpacity, g_strdup(path),
                                   g_free);
    }
}
