/*
 * Provides in-process GStreamer test media. A device provider announces cameras and microphones
 * described by a global spec list; each device creates either a live test source or a source that
 * fails to open, and a measuring audio sink records the energy it plays for each named output.
 * plug and unplug change the spec list and, while the provider runs, announce or withdraw devices
 * at once; otherwise the provider's start announces every spec present. The spec list and the
 * announced devices share g_mutex, and the level records use g_levelMutex, because GStreamer runs
 * these callbacks on its own threads. plug calls install first, which registers everything once.
 */
#include "gst_test_media.h"

#include "platform/media/media_module.h"
#include "foundation/app_container.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_providers.h"

#include <QHash>
#include <QMutex>
#include <cmath>
#include <deque>
#include <mutex>

#include <gst/base/gstbasesink.h>
#include <gst/base/gstbasesrc.h>

namespace velto::test {

namespace {

enum class Kind { Camera, Microphone };

// One device to announce. Its name is also the display name and the key for replacing or removing
// it; toneHz applies to microphones and colour to cameras.
struct Spec {
    QString name;
    Kind kind = Kind::Camera;
    QColor colour;
    int toneHz = 0;
    TestDeviceFailure failure = TestDeviceFailure::None;
};

std::mutex g_mutex;
QList<Spec> g_specs;
// Holds one reference of its own to each announced device, released on unplug, so that the same
// object can later be removed from the provider.
QHash<QString, GstDevice *> g_plugged; // devices announced to the provider, by name

} // namespace

} // namespace velto::test

using velto::test::Spec;

// --- a source that fails to open ---------------------------------------------------

struct VeltoTestFailSrc {
    GstBaseSrc parent;
    // Set through the "failure" property from a TestDeviceFailure value.
    int failure;
};
struct VeltoTestFailSrcClass {
    GstBaseSrcClass parent_class;
};
G_DEFINE_TYPE(VeltoTestFailSrc, velto_test_fail_src, GST_TYPE_BASE_SRC)

static void velto_test_fail_src_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
    if (id == 1)
        reinterpret_cast<VeltoTestFailSrc *>(object)->failure = g_value_get_int(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void velto_test_fail_src_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
    if (id == 1)
        g_value_set_int(value, reinterpret_cast<VeltoTestFailSrc *>(object)->failure);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

// The errors a capture device gives when access is refused (EACCES) or the device is
// gone, as the video4linux source words them.
static gboolean velto_test_fail_src_start(GstBaseSrc *src)
{
    // Only PermissionDenied gives the access error; every other value gives the not-found error.
    // Returning FALSE fails the start, so the state change fails and the posted error reaches the
    // pipeline's bus.
    if (reinterpret_cast<VeltoTestFailSrc *>(src)->failure == int(velto::test::TestDeviceFailure::PermissionDenied))
        GST_ELEMENT_ERROR(src, RESOURCE, OPEN_READ_WRITE, ("Could not open device for reading and writing."),
                          ("system error: Permission denied"));
    else
        GST_ELEMENT_ERROR(src, RESOURCE, NOT_FOUND, ("Cannot identify device."),
                          ("system error: No such file or directory"));
    return FALSE;
}

static void velto_test_fail_src_class_init(VeltoTestFailSrcClass *klass)
{
    auto *object = G_OBJECT_CLASS(klass);
    object->set_property = velto_test_fail_src_set_property;
    object->get_property = velto_test_fail_src_get_property;
    // Registered as property id 1, which is why the getter and setter test for 1; the range is 0
    // to 2 with a default of 1.
    g_object_class_install_property(object, 1,
                                    g_param_spec_int("failure", "failure", "how opening fails", 0, 2, 1,
                                                     GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &src);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Failing test source", "Source",
                                          "A device that will not open", "velto");
    GST_BASE_SRC_CLASS(klass)->start = velto_test_fail_src_start;
}

static void velto_test_fail_src_init(VeltoTestFailSrc *self)
{
    self->failure = 1;
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
}

// --- the measuring audio output ----------------------------------------------------

namespace velto::test {
namespace {

struct LevelEntry {
    qint64 atMs;
    double sumSquares;
    qint64 samples;
};
struct OutputLevels {
    // For each output: the render entries of the last five seconds, and the count of every sample
    // ever played.
    std::deque<LevelEntry> recent;
    qint64 samples = 0;
};
std::mutex g_levelMutex;
QHash<QString, OutputLevels> g_levels;

} // namespace
} // namespace velto::test

struct VeltoTestAudioSink {
    GstBaseSink parent;
    gchar *output;
};
struct VeltoTestAudioSinkClass {
    GstBaseSinkClass parent_class;
};
// Also defines velto_test_audio_sink_parent_class, which finalize chains to.
G_DEFINE_TYPE(VeltoTestAudioSink, velto_test_audio_sink, GST_TYPE_BASE_SINK)

static void velto_test_audio_sink_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
    auto *self = reinterpret_cast<VeltoTestAudioSink *>(object);
    if (id == 1) {
        // The previous string is freed before the copy replaces it. init stores an empty string,
        // so the first set has something to free.
        g_free(self->output);
        self->output = g_value_dup_string(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void velto_test_audio_sink_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
    if (id == 1)
        g_value_set_string(value, reinterpret_cast<VeltoTestAudioSink *>(object)->output);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void velto_test_audio_sink_finalize(GObject *object)
{
    g_free(reinterpret_cast<VeltoTestAudioSink *>(object)->output);
    G_OBJECT_CLASS(velto_test_audio_sink_parent_class)->finalize(object);
}

static GstFlowReturn velto_test_audio_sink_render(GstBaseSink *sink, GstBuffer *buffer)
{
    auto *self = reinterpret_cast<VeltoTestAudioSink *>(sink);
    GstMapInfo map;
    // A buffer that cannot be mapped is skipped but still reported as rendered.
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_OK;
    const auto *samples = reinterpret_cast<const gint16 *>(map.data);
    // The caps admit only interleaved S16LE, so the bytes are read as 16-bit samples of all
    // channels together: a stereo buffer of 480 frames gives n = 960.
    const qint64 n = qint64(map.size / sizeof(gint16));
    double sum = 0;
    for (qint64 i = 0; i < n; ++i)
        sum += double(samples[i]) * double(samples[i]);
    gst_buffer_unmap(buffer, &map);
    // The output name keys the levels; a null property reads as the empty name.
    const QString name = QString::fromUtf8(self->output ? self->output : "");
    const qint64 now = g_get_monotonic_time() / 1000;
    std::lock_guard lock(velto::test::g_levelMutex);
    auto &levels = velto::test::g_levels[name];
    levels.recent.push_back({now, sum, n});
    levels.samples += n;
    // Entries older than five seconds are pruned only when new audio arrives, so after playback
    // stops the old entries remain, and only the window test in levelDb leaves them out.
    while (!levels.recent.empty() && levels.recent.front().atMs < now - 5000)
        levels.recent.pop_front();
    return GST_FLOW_OK;
}

static void velto_test_audio_sink_class_init(VeltoTestAudioSinkClass *klass)
{
    auto *object = G_OBJECT_CLASS(klass);
    object->set_property = velto_test_audio_sink_set_property;
    object->get_property = velto_test_audio_sink_get_property;
    object->finalize = velto_test_audio_sink_finalize;
    g_object_class_install_property(object, 1,
                                    g_param_spec_string("output", "output", "name of the output", "",
                                                        GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    static GstStaticPadTemplate sink =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved, "
                                                "rate=(int)[1, MAX], channels=(int)[1, MAX]"));
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &sink);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Measuring test audio output", "Sink/Audio",
                                          "Keeps the level of what it plays", "velto");
    GST_BASE_SINK_CLASS(klass)->render = velto_test_audio_sink_render;
}

static void velto_test_audio_sink_init(VeltoTestAudioSink *self)
{
    self->output = g_strdup("");
    gst_base_sink_set_sync(GST_BASE_SINK(self), TRUE); // plays in real time, as a sound card does
}

// --- devices and their provider ----------------------------------------------------

struct VeltoTestDevice {
    GstDevice parent;
    // Owned by the device: makeDevice sets it and finalize deletes it.
    Spec *spec;
};
struct VeltoTestDeviceClass {
    GstDeviceClass parent_class;
};
G_DEFINE_TYPE(VeltoTestDevice, velto_test_device, GST_TYPE_DEVICE)

static GstElement *velto_test_device_create_element(GstDevice *device, const gchar *name)
{
    const Spec &spec = *reinterpret_cast<VeltoTestDevice *>(device)->spec;
    // A failure takes precedence over the kind, so a failing camera and a failing microphone both
    // give the same failing source.
    if (spec.failure != velto::test::TestDeviceFailure::None) {
        GstElement *e = gst_element_factory_make("veltotestfailsrc", name);
        g_object_set(e, "failure", int(spec.failure), nullptr);
        return e;
    }
    if (spec.kind == velto::test::Kind::Camera) {
        GstElement *e = gst_element_factory_make("videotestsrc", name);
        // The colour's rgba value is passed as the foreground colour.
        g_object_set(e, "is-live", TRUE, "pattern", 17 /* solid colour */, "foreground-color",
                     guint(spec.colour.rgba()), nullptr);
        return e;
    }
    GstElement *e = gst_element_factory_make("audiotestsrc", name);
    // A sine at half of full scale: played unchanged, its RMS is 0.5/√2 ≈ 0.354 of full scale,
    // which levelDb reports as about -9 dB.
    g_object_set(e, "is-live", TRUE, "freq", double(spec.toneHz), "volume", 0.5, nullptr);
    return e;
}

static void velto_test_device_finalize(GObject *object)
{
    delete reinterpret_cast<VeltoTestDevice *>(object)->spec;
    G_OBJECT_CLASS(velto_test_device_parent_class)->finalize(object);
}

static void velto_test_device_class_init(VeltoTestDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = velto_test_device_create_element;
    G_OBJECT_CLASS(klass)->finalize = velto_test_device_finalize;
}

static void velto_test_device_init(VeltoTestDevice *self) { self->spec = nullptr; }

static GstDevice *makeDevice(const Spec &spec)
{
    const bool camera = spec.kind == velto::test::Kind::Camera;
    GstCaps *caps = gst_caps_new_empty_simple(camera ? "video/x-raw" : "audio/x-raw");
    // The device.path property is the name with a "velto-test:" prefix.
    GstStructure *props = gst_structure_new("velto-test-device", "device.path", G_TYPE_STRING,
                                            ("velto-test:" + spec.name).toUtf8().constData(), nullptr);
    auto *device = reinterpret_cast<VeltoTestDevice *>(
        g_object_new(velto_test_device_get_type(), "display-name", spec.name.toUtf8().constData(), "device-class",
                     camera ? "Video/Source" : "Audio/Source", "caps", caps, "properties", props, nullptr));
    // The caps and the structure are boxed properties that the device copies, so the local ones
    // are released here.
    gst_caps_unref(caps);
    gst_structure_free(props);
    // The spec is copied, so the device does not depend on g_specs staying unchanged.
    device->spec = new Spec(spec);
    return GST_DEVICE(device);
}

struct VeltoTestDeviceProvider {
    GstDeviceProvider parent;
};
struct VeltoTestDeviceProviderClass {
    GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(VeltoTestDeviceProvider, velto_test_device_provider, GST_TYPE_DEVICE_PROVIDER)

static GList *velto_test_device_provider_probe(GstDeviceProvider *)
{
    // Probing builds fresh devices from the current specs without recording them in g_plugged; the
    // returned list owns one reference to each.
    std::lock_guard lock(velto::test::g_mutex);
    GList *out = nullptr;
    for (const Spec &spec : velto::test::g_specs)
        out = g_list_append(out, gst_object_ref_sink(makeDevice(spec)));
    return out;
}

static gboolean velto_test_device_provider_start(GstDeviceProvider *provider)
{
    // The specs are copied under the lock and the devices announced without it, so the mutex is
    // never held while GStreamer handles a new device.
    QList<Spec> specs;
    {
        std::lock_guard lock(velto::test::g_mutex);
        specs = velto::test::g_specs;
    }
    for (const Spec &spec : specs) {
        GstDevice *device = makeDevice(spec);
        {
            std::lock_guard lock(velto::test::g_mutex);
            // g_plugged takes a reference of its own, while the provider takes the device's
            // floating one.
            velto::test::g_plugged.insert(spec.name, GST_DEVICE(gst_object_ref(device)));
        }
        gst_device_provider_device_add(provider, device);
    }
    return TRUE;
}

// Nothing is released here: announced devices stay in g_plugged until they are unplugged.
static void velto_test_device_provider_stop(GstDeviceProvider *) {}

static void velto_test_device_provider_class_init(VeltoTestDeviceProviderClass *klass)
{
    auto *dp = GST_DEVICE_PROVIDER_CLASS(klass);
    dp->probe = velto_test_device_provider_probe;
    dp->start = velto_test_device_provider_start;
    dp->stop = velto_test_device_provider_stop;
    gst_device_provider_class_set_static_metadata(dp, "Test devices", "Source/Video/Audio",
                                                  "In-process cameras and microphones of tests", "velto");
}

static void velto_test_device_provider_init(VeltoTestDeviceProvider *) {}

namespace velto::test {

namespace {

// Both the registered factory name and the name that the other providers are compared against.
constexpr const char *kProviderName = "veltotestdevices";

// Returns a new reference, or null, which the caller must release, as plug and unplug do.
GstDeviceProvider *provider()
{
    // The factory keeps one provider, the one the monitor starts.
    return gst_device_provider_factory_get_by_name(kProviderName);
}

void plug(Spec spec)
{
    TestMediaDevices::install();
    // Unplugging the same name first means that plugging a name again replaces its device instead
    // of listing it twice.
    TestMediaDevices::unplug(spec.name);
    {
        std::lock_guard lock(g_mutex);
        g_specs << spec;
    }
    GstDeviceProvider *p = provider();
    // While the provider is stopped, the spec just waits in g_specs until start announces it.
    if (p && gst_device_provider_is_started(p)) {
        GstDevice *device = makeDevice(spec);
        {
            std::lock_guard lock(g_mutex);
            g_plugged.insert(spec.name, GST_DEVICE(gst_object_ref(device)));
        }
        gst_device_provider_device_add(p, device);
    }
    if (p)
        gst_object_unref(p);
}

} // namespace

void TestMediaDevices::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ensureGstreamer();
        // Registered without a plugin and with no rank, so these elements are made only by name,
        // as create_element does for the failing source.
        gst_element_register(nullptr, "veltotestfailsrc", GST_RANK_NONE, velto_test_fail_src_get_type());
        gst_element_register(nullptr, "veltotestaudiosink", GST_RANK_NONE, velto_test_audio_sink_get_type());
        // A rank above primary places this provider ahead of the installed ones.
        gst_device_provider_register(nullptr, kProviderName, GST_RANK_PRIMARY + 100,
                                     velto_test_device_provider_get_type());
        GstDeviceProvider *ours = provider();
        GList *factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
        // Every other registered provider is hidden from ours, so a monitor that runs ours lists
        // only the test devices. The factory list includes ours, which the name test skips.
        for (GList *l = factories; l; l = l->next) {
            const gchar *name = GST_OBJECT_NAME(l->data);
            if (g_strcmp0(name, kProviderName) != 0)
                gst_device_provider_hide_provider(ours, name);
        }
        gst_plugin_feature_list_free(factories);
        gst_object_unref(ours);
    });
}

void TestMediaDevices::plugCamera(const QString &name, QColor colour, TestDeviceFailure failure)
{
    plug(Spec{name, Kind::Camera, colour, 0, failure});
}

void TestMediaDevices::plugMicrophone(const QString &name, int toneHz, TestDeviceFailure failure)
{
    plug(Spec{name, Kind::Microphone, {}, toneHz, failure});
}

void TestMediaDevices::unplug(const QString &name)
{
    GstDevice *device = nullptr;
    {
        std::lock_guard lock(g_mutex);
        // The spec is removed even when its device was never announced; in that case the call ends
        // just below.
        g_specs.removeIf([&name](const Spec &s) { return s.name == name; });
        device = g_plugged.take(name);
    }
    if (!device)
        return;
    if (GstDeviceProvider *p = provider()) {
        // The device is withdrawn before g_plugged's reference is dropped, so it is still alive
        // during the removal.
        gst_device_provider_device_remove(p, device);
        gst_object_unref(p);
    }
    gst_object_unref(device);
}

void TestMediaDevices::unplugAll()
{
    // The names are collected first because unplug takes the non-recursive mutex itself and cannot
    // be called while it is held.
    QStringList names;
    {
        std::lock_guard lock(g_mutex);
        for (const Spec &s : g_specs)
            names << s.name;
    }
    for (const QString &n : names)
        unplug(n);
}

std::shared_ptr<MediaDeviceMonitor> testDeviceMonitor()
{
    // Never destroyed, like the monitor it hands out.
    static AppContainer *container = new AppContainer;
    return mediaDeviceMonitorProvider(*container);
}

bool TestMediaDevices::listedExactly(QStringList names)
{
    // Both lists are sorted before the comparison, so order does not matter, but each duplicate
    // label does.
    QStringList listed;
    for (const MediaDeviceInfo &d : testDeviceMonitor()->devices())
        listed << d.label;
    listed.sort();
    names.sort();
    return listed == names;
}

double TestAudioOutputs::levelDb(const QString &name, int windowMs)
{
    // Sums the entries inside the window and returns their RMS relative to 16-bit full scale, in
    // decibels. Only five seconds of entries are kept, so a longer window sees no more than that.
    const qint64 now = g_get_monotonic_time() / 1000;
    double sum = 0;
    qint64 n = 0;
    {
        std::lock_guard lock(g_levelMutex);
        for (const LevelEntry &e : g_levels.value(name).recent)
            if (e.atMs >= now - windowMs) {
                sum += e.sumSquares;
                n += e.samples;
            }
    }
    // No audio in the window, or pure silence, gives -200 instead of a logarithm of zero.
    if (n == 0 || sum <= 0)
        return -200;
    return 20 * std::log10(std::sqrt(sum / double(n)) / 32768.0);
}

qint64 TestAudioOutputs::samplesPlayed(const QString &name)
{
    std::lock_guard lock(g_levelMutex);
    // Zero for an output that was never played or was just reset; the count includes every
    // channel.
    return g_levels.value(name).samples;
}

void TestAudioOutputs::reset(const QString &name)
{
    std::lock_guard lock(g_levelMutex);
    // Drops both the recent entries and the sample count.
    g_levels.remove(name);
}

bool writeOpusTone(const QString &path, int buffers)
{
    ensureGstreamer();
    // Writes a 440 Hz Opus tone into an Ogg file made of `buffers` source buffers.
    const QString pipeline = QStringLiteral("audiotestsrc num-buffers=%1 freq=440 ! audioconvert ! opusenc ! oggmux ! "
                                            "filesink location=%2")
                                 .arg(buffers)
                                 .arg(path);
    GstElement *make = gst_parse_launch(pipeline.toUtf8().constData(), nullptr);
    if (!make)
        return false;
    gst_element_set_state(make, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(make);
    // Only end of stream ends the wait early; an error message does not, so a failing pipeline
    // returns false after five seconds.
    GstMessage *end = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GST_MESSAGE_EOS);
    const bool finished = end != nullptr;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    // The pipeline is set to the null state before its last reference is released, as GStreamer
    // requires of an element that may still be running.
    gst_element_set_state(make, GST_STATE_NULL);
    gst_object_unref(make);
    return finished;
}

} // namespace velto::test
