#include "sim/usb/gadget.h"

#include "sim/usb/descriptors.h"
#include "sim/usb/endpoints.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <sys/ioctl.h>
// Needs the ioctl macros above.
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <umockdev.h>
#include <unistd.h>
#include <vector>

namespace sim::usb {

namespace {

// A reap that finds nothing answers "nothing yet" after this long, so that
// a polling library costs about a thousand requests a second, not a core.
constexpr unsigned kReapRetryMs = 1;

// The host's URB, held from submit to reap.
struct Urb {
  UMockdevIoctlData* data = nullptr; // our reference
  UMockdevIoctlClient* owner = nullptr;
  bool in = false;
  InTransfer transfer;
  usbdevfs_urb* urb() const { return reinterpret_cast<usbdevfs_urb*>(data->data); }
};

// One plug of the device: its node and the handler attached to it.
struct Plugged {
  UMockdevIoctlBase* handler = nullptr;
  std::string node;
  int generation = 0;
};

template <typename Fn> void Post(GMainContext* ctx, unsigned delayMs, Fn fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  GSource* source = delayMs > 0 ? g_timeout_source_new(delayMs) : g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(source, ctx);
  g_source_unref(source);
}

} // namespace

struct Bus::State {
  UMockdevTestbed* bed = nullptr;
  std::string error;
  GMainContext* ctx = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  // Plugging and unplugging, on any gadget of the bus, one at a time; also
  // guards the device numbers.
  std::mutex bedLock;
  int lastDeviceNumber = 1; // the root hub's
  std::mutex stopLock;
};

Bus::Bus() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.bed = umockdev_testbed_new();
  GError* err = nullptr;
  if (!umockdev_testbed_add_from_string(s.bed, RootHubRecord().c_str(), &err)) {
    s.error = std::string("cannot add the root hub: ") + (err ? err->message : "?");
    g_clear_error(&err);
  }
  s.ctx = g_main_context_new();
  s.loop = g_main_loop_new(s.ctx, FALSE);
  s.thread = std::thread([ctx = s.ctx, loop = s.loop] {
    g_main_context_push_thread_default(ctx);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(ctx);
  });
}

Bus::~Bus() {
  Stop();
  g_object_unref(state_->bed);
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->ctx);
}

void Bus::Stop() {
  State& s = *state_;
  std::lock_guard g(s.stopLock);
  if (s.thread.joinable()) {
    Post(s.ctx, 0, [loop = s.loop] { g_main_loop_quit(loop); });
    s.thread.join();
  }
}

bool Bus::ok(std::string* error) const {
  if (error) {
    *error = state_->error;
  }
  return state_->error.empty();
}

std::string Bus::rootDir() const {
  char* dir = umockdev_testbed_get_root_dir(state_->bed);
  std::string result = dir ? dir : "";
  g_free(dir);
  return result;
}

struct Gadget::State : std::enable_shared_from_this<State> {
  State(std::shared_ptr<Bus> b, const GadgetConfig& c)
      : bus(std::move(b)), busState(bus->state()), config(c), in(c.maxPacket), out(c.maxPacket) {}
  ~State() {
    for (Urb& u : inFlight) {
      g_object_unref(u.data);
    }
    for (Urb& u : reapable) {
      g_object_unref(u.data);
    }
  }

  const std::shared_ptr<Bus> bus;
  Bus::State& busState;
  const GadgetConfig config;
  std::vector<std::uint8_t> descriptors;
  GMainContext* ctx() const { return busState.ctx; }

  // Guards everything below, not the testbed (only plugging touches that,
  // under the bus's bedLock).
  mutable std::mutex lock;
  InEndpoint in;
  OutEndpoint out;
  std::function<void(std::string_view)> onMessage;
  std::function<void()> onHostGone;
  bool present = false;
  int generation = 0; // of the present (or last) plug
  int deviceNumber = 0;
  // The client whose claim holds the interface, if any.
  UMockdevIoctlClient* claimedBy = nullptr;
  // Clients with the node open (as keys only: one may be gone already).
  std::set<UMockdevIoctlClient*> clients;
  std::list<Urb> inFlight;
  std::list<Urb> reapable;
  std::condition_variable hostReads; // an IN URB may be waiting for data
  std::vector<std::pair<std::shared_ptr<bool>, std::function<void()>>> whenTaken;
  std::vector<Plugged> plugs;
  GadgetCounts counts;
  // With interfaceClaimed: the node held open by this process, the other
  // program that has the scanner.
  int holderFd = -1;

  // Under lock: completes the IN URBs that the queued packets finish.
  void FillLocked() {
    for (auto it = inFlight.begin(); it != inFlight.end();) {
      if (it->in && in.Fill(it->transfer)) {
        reapable.splice(reapable.end(), inFlight, it++);
      } else if (it->in && in.pending() == 0) {
        break;
      } else {
        ++it;
      }
    }
    if (in.pending() == 0 && !whenTaken.empty()) {
      for (auto& [fired, fn] : whenTaken) {
        if (!*fired) {
          *fired = true;
          Post(ctx(), 0, std::move(fn));
        }
      }
      whenTaken.clear();
    }
  }

  // Under lock: the URB's results go into the client's copy.
  static void Finish(Urb& u, int status) {
    usbdevfs_urb* urb = u.urb();
    if (u.in) {
      const std::size_t n = std::min<std::size_t>(u.transfer.data.size(), urb->buffer_length);
      if (n > 0 && urb->buffer != nullptr) {
        std::memcpy(urb->buffer, u.transfer.data.data(), n);
      }
      urb->actual_length = static_cast<int>(n);
      urb->status = status != 0 ? status : u.transfer.status;
    } else {
      urb->actual_length = status == 0 ? urb->buffer_length : 0;
      urb->status = status;
    }
  }

  void Submit(UMockdevIoctlClient* client, bool current) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (data == nullptr) {
      umockdev_ioctl_client_complete(client, -1, EFAULT);
      return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(data->data);
    if (!current) {
      g_object_unref(data);
      umockdev_ioctl_client_complete(client, -1, ENODEV);
      return;
    }
    if (urb->type != USBDEVFS_URB_TYPE_BULK ||
        (urb->endpoint != kInEndpoint && urb->endpoint != kOutEndpoint) || urb->buffer_length < 0) {
      g_object_unref(data);
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return;
    }
    if (urb->buffer_length > 0) {
      // From here on urb->buffer points at our copy of the client's buffer.
      UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
          data, offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(urb->buffer_length), nullptr);
      if (buffer != nullptr) {
        g_object_unref(buffer);
      }
    }
    Urb u;
    u.data = data;
    u.owner = client;
    u.in = (urb->endpoint & 0x80) != 0;
    std::vector<std::string> messages;
    std::function<void(std::string_view)> handler;
    {
      std::lock_guard g(lock);
      ++counts.submitted;
      if (u.in) {
        u.transfer.capacity = static_cast<std::size_t>(urb->buffer_length);
        inFlight.push_back(std::move(u));
        FillLocked();
        hostReads.notify_all();
      } else {
        const std::string_view bytes(static_cast<const char*>(urb->buffer),
                                     urb->buffer ? static_cast<std::size_t>(urb->buffer_length) : 0);
        messages = out.Receive(bytes, (urb->flags & USBDEVFS_URB_ZERO_PACKET) != 0);
        Finish(u, 0);
        reapable.push_back(std::move(u));
        handler = onMessage;
      }
    }
    // The device works on the message before the host can reap its URB.
    for (const std::string& m : messages) {
      if (handler) {
        handler(m);
      }
    }
    umockdev_ioctl_client_complete(client, 0, 0);
  }

  // True when the client got a URB or its final answer.
  bool TryReap(UMockdevIoctlClient* client, bool current) {
    std::unique_lock g(lock);
    FillLocked();
    auto it = std::find_if(reapable.begin(), reapable.end(), [&](const Urb& u) { return u.owner == client; });
    if (it == reapable.end()) {
      g.unlock();
      if (!current) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
      }
      return false;
    }
    Urb u = std::move(*it);
    reapable.erase(it);
    if (u.in) {
      Finish(u, 0);
    }
    g.unlock();
    UMockdevIoctlData* slot =
        umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*), nullptr);
    if (slot != nullptr) {
      umockdev_ioctl_data_set_ptr(slot, 0, u.data);
      g_object_unref(slot);
    }
    g_object_unref(u.data);
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
  }

  bool HasInFlight(UMockdevIoctlClient* client) const {
    std::lock_guard g(lock);
    return std::any_of(inFlight.begin(), inFlight.end(), [&](const Urb& u) { return u.owner == client; });
  }

  void Reap(UMockdevIoctlClient* client, int generationOfClient) {
    if (TryReap(client, IsCurrent(generationOfClient))) {
      return;
    }
    // The library reaps until told "nothing": with nothing in flight that
    // answer is final, and waiting on it would only slow every transfer.
    if (!HasInFlight(client)) {
      umockdev_ioctl_client_complete(client, -1, EAGAIN);
      return;
    }
    g_object_ref(client);
    Post(g_main_context_get_thread_default(), kReapRetryMs,
         [self = shared_from_this(), client, generationOfClient] {
           if (!self->TryReap(client, self->IsCurrent(generationOfClient))) {
             umockdev_ioctl_client_complete(client, -1, EAGAIN);
           }
           g_object_unref(client);
         });
  }

  void Discard(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const unsigned long address = *reinterpret_cast<unsigned long*>(arg->data);
    bool found = false;
    {
      std::lock_guard g(lock);
      auto it = std::find_if(inFlight.begin(), inFlight.end(), [&](const Urb& u) {
        return u.owner == client && u.data->client_addr == address;
      });
      if (it != inFlight.end()) {
        // What the transfer had taken is lost with it, as on the wire.
        it->transfer.status = -ENOENT;
        reapable.splice(reapable.end(), inFlight, it);
        ++counts.discarded;
        found = true;
      }
    }
    umockdev_ioctl_client_complete(client, found ? 0 : -1, found ? 0 : EINVAL);
  }

  bool IsCurrent(int generationOfClient) const {
    std::lock_guard g(lock);
    return present && generationOfClient == generation;
  }

  void Dispatch(UMockdevIoctlClient* client, int generationOfClient) {
    const bool current = IsCurrent(generationOfClient);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    switch (request) {
    case USBDEVFS_SUBMITURB:
      Submit(client, current);
      return;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      Reap(client, generationOfClient);
      return;
    case USBDEVFS_DISCARDURB:
      Discard(client);
      return;
    default:
      break;
    }
    if (!current) {
      umockdev_ioctl_client_complete(client, -1, ENODEV);
      return;
    }
    Control(client, request);
  }

  // The requests other than transfers, to a device that is plugged in.
  void Control(UMockdevIoctlClient* client, unsigned long request) {
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES:
      GetCapabilities(client);
      break;
    case USBDEVFS_CLEAR_HALT:
      ClearHalt(client);
      break;
    case USBDEVFS_RESET: {
      std::function<void()> gone;
      {
        std::lock_guard g(lock);
        ++counts.resets;
        in.Reset();
        out.Reset();
        gone = onHostGone;
      }
      if (gone) {
        gone();
      }
      break;
    }
    case USBDEVFS_CLAIMINTERFACE:
      if (!Claim(client)) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return;
      }
      break;
    case USBDEVFS_RELEASEINTERFACE: {
      std::lock_guard g(lock);
      if (claimedBy == client) {
        claimedBy = nullptr;
      }
      break;
    }
    case USBDEVFS_RESETEP:
    case USBDEVFS_SETINTERFACE:
      break;
    default:
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
  }

  // As usbfs does: one client holds the interface at a time, and none while
  // another driver has it.
  bool Claim(UMockdevIoctlClient* client) {
    std::lock_guard g(lock);
    if (config.interfaceClaimed || (claimedBy != nullptr && claimedBy != client)) {
      return false;
    }
    claimedBy = client;
    return true;
  }

  void GetCapabilities(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
    if (caps != nullptr) {
      const std::uint32_t value =
          USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
      std::memcpy(caps->data, &value, sizeof value);
      g_object_unref(caps);
    }
  }

  void ClearHalt(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* ep = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
    unsigned int endpoint = 0;
    if (ep != nullptr) {
      std::memcpy(&endpoint, ep->data, sizeof endpoint);
      g_object_unref(ep);
    }
    std::lock_guard g(lock);
    ++counts.clearHalts;
    if (endpoint == kInEndpoint) {
      in.ClearHalt();
    }
  }

  // The client's URBs and claim die with its descriptor. A reading URB left
  // behind would take the answers meant for the next host. The holder of
  // the interface gone, the device forgets the half-sent message and the
  // answers nobody will read, as one that is plugged in anew.
  void Vanished(UMockdevIoctlClient* client) {
    std::function<void()> gone;
    {
      std::lock_guard g(lock);
      if (clients.erase(client) == 0) {
        return; // told already
      }
      if (claimedBy == client) {
        claimedBy = nullptr;
        in.Reset();
        out.Reset();
        ++counts.hostsGone;
        gone = onHostGone;
      }
      for (auto* list : {&inFlight, &reapable}) {
        for (auto it = list->begin(); it != list->end();) {
          if (it->owner == client) {
            g_object_unref(it->data);
            it = list->erase(it);
          } else {
            ++it;
          }
        }
      }
      --counts.connected;
    }
    if (gone) {
      gone();
    }
  }
};

namespace {

// What a handler's signal callbacks need: the state and the plug they serve.
struct HandlerData {
  std::weak_ptr<Gadget::State> state;
  int generation = 0;
};

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer p) {
  auto* h = static_cast<HandlerData*>(p);
  if (auto s = h->state.lock()) {
    s->Dispatch(client, h->generation);
  } else {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
  }
  return TRUE;
}

// The library declares a client-vanished signal but never sends it: a
// client is gone when its "connected" turns false (its socket closed, as
// when the program closed the node or died), or when the library lets the
// client go without closing it, as it does when the program died while we
// answered one of its requests (the answer cannot be written, and nothing
// reads the socket again).
void OnConnectedChanged(UMockdevIoctlClient* client, GParamSpec*, gpointer p) {
  if (umockdev_ioctl_client_get_connected(client)) {
    return;
  }
  auto* h = static_cast<HandlerData*>(p);
  if (auto s = h->state.lock()) {
    s->Vanished(client);
  }
  g_signal_handlers_disconnect_by_func(client, reinterpret_cast<gpointer>(OnConnectedChanged), p);
}

void OnClientGone(gpointer p, GObject* client) {
  if (auto s = static_cast<HandlerData*>(p)->state.lock()) {
    s->Vanished(reinterpret_cast<UMockdevIoctlClient*>(client));
  }
}

void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer p) {
  if (auto s = static_cast<HandlerData*>(p)->state.lock()) {
    std::lock_guard g(s->lock);
    ++s->counts.opens;
    ++s->counts.connected;
    s->clients.insert(client);
  }
  // The handler's data outlives the client: the client holds the handler.
  g_signal_connect(client, "notify::connected", G_CALLBACK(OnConnectedChanged), p);
  g_object_weak_ref(G_OBJECT(client), OnClientGone, p);
}

} // namespace

Gadget::Gadget(const GadgetConfig& config) : Gadget(std::make_shared<Bus>(), config) {}

Gadget::Gadget(std::shared_ptr<Bus> bus, const GadgetConfig& config)
    : state_(std::make_shared<State>(std::move(bus), config)) {
  state_->descriptors = !config.descriptors.empty() ? config.descriptors
                                                    : Descriptors(config.vendorId, config.productId,
                                                                  config.interfaceClass, config.maxPacket);
}

Gadget::~Gadget() {
  State& s = *state_;
  // Stop the timers first: nothing of ours runs on the bus's thread after this.
  s.bus->Stop();
  Unplug();
  {
    std::lock_guard g(s.lock);
    s.onMessage = nullptr;
    s.onHostGone = nullptr;
    s.whenTaken.clear();
  }
  for (Plugged& p : s.plugs) {
    g_object_unref(p.handler);
  }
  s.plugs.clear();
}

bool Gadget::ok(std::string* error) const {
  return state_->bus->ok(error);
}

void Gadget::OnMessage(std::function<void(std::string_view)> handler) {
  std::lock_guard g(state_->lock);
  state_->onMessage = std::move(handler);
}

void Gadget::OnHostGone(std::function<void()> handler) {
  std::lock_guard g(state_->lock);
  state_->onHostGone = std::move(handler);
}

bool Gadget::Plug(std::string* error) {
  State& s = *state_;
  Bus::State& bus = s.busState;
  std::lock_guard bed(bus.bedLock);
  const int number = bus.lastDeviceNumber + 1;
  int generation = 0;
  {
    std::lock_guard g(s.lock);
    if (s.present) {
      if (error) {
        *error = "already plugged";
      }
      return false;
    }
    generation = s.generation + 1;
  }
  GError* err = nullptr;
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  auto* data = new HandlerData{state_, generation};
  g_object_set_data_full(G_OBJECT(handler), "tq-gadget", data,
                         [](gpointer p) { delete static_cast<HandlerData*>(p); });
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(OnIoctl), data);
  g_signal_connect(handler, "client-connected", G_CALLBACK(OnConnected), data);
  const std::string node = "/dev/" + NodeName(number);
  {
    // The handler answers from the moment the node can be opened.
    std::lock_guard g(s.lock);
    s.deviceNumber = number;
    s.generation = generation;
    s.present = true;
    s.claimedBy = nullptr;
    s.in.Reset();
    s.out.Reset();
    ++s.counts.plugs;
  }
  bus.lastDeviceNumber = number;
  // The handler first: adding the device tells the host at once, and a host
  // that opens the node on that news must find it answering.
  if (!umockdev_testbed_attach_ioctl(bus.bed, node.c_str(), handler, &err)) {
    if (error) {
      *error = std::string("cannot attach to ") + node + ": " + (err ? err->message : "?");
    }
    g_clear_error(&err);
    g_object_unref(handler);
    std::lock_guard g(s.lock);
    s.present = false;
    return false;
  }
  s.plugs.push_back({handler, node, generation});
  const std::string record = DeviceRecord(number, s.config.port, s.config.vendorId, s.config.productId,
                                          s.descriptors, s.config.maxPacket);
  if (!umockdev_testbed_add_from_string(bus.bed, record.c_str(), &err)) {
    if (error) {
      *error = std::string("cannot add the device: ") + (err ? err->message : "?");
    }
    g_clear_error(&err);
    umockdev_testbed_detach_ioctl(bus.bed, node.c_str(), nullptr);
    std::lock_guard g(s.lock);
    s.present = false;
    return false;
  }
  if (s.config.interfaceClaimed) {
    // The holder shows in sysfs as the interface's driver, as usbfs does for
    // a program that claimed it.
    const std::string iface = "P: " + DeviceSysPath(s.config.port) + "/1-" + std::to_string(s.config.port) +
                              ":1.0\nE: DEVTYPE=usb_interface\nE: DRIVER=usbfs\nE: SUBSYSTEM=usb\n"
                              "A: bInterfaceClass=06\nA: bInterfaceNumber=00\n"
                              "L: driver=../../../../../../bus/usb/drivers/usbfs\n\n";
    if (!umockdev_testbed_add_from_string(bus.bed, iface.c_str(), &err)) {
      if (error) {
        *error = std::string("cannot add the interface: ") + (err ? err->message : "?");
      }
      g_clear_error(&err);
      return false;
    }
    char* root = umockdev_testbed_get_root_dir(bus.bed);
    const std::string file = std::string(root ? root : "") + node;
    g_free(root);
    std::lock_guard g(s.lock);
    s.holderFd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (s.config.noAccess) {
    char* root = umockdev_testbed_get_root_dir(bus.bed);
    const std::string file = std::string(root ? root : "") + node;
    g_free(root);
    if (::chmod(file.c_str(), 0) != 0) {
      if (error) {
        *error = "cannot take the access away from " + node + ": " + std::strerror(errno);
      }
      return false;
    }
  }
  return true;
}

void Gadget::Unplug() {
  State& s = *state_;
  Bus::State& bus = s.busState;
  std::lock_guard bed(bus.bedLock);
  std::string node;
  {
    std::lock_guard g(s.lock);
    if (!s.present) {
      return;
    }
    s.present = false;
    // Transfers in flight end as the kernel ends them when a device goes.
    for (Urb& u : s.inFlight) {
      u.transfer.status = -ESHUTDOWN;
    }
    s.reapable.splice(s.reapable.end(), s.inFlight);
    s.in.Reset();
    s.out.Reset();
    node = "/dev/" + NodeName(s.deviceNumber);
    if (s.holderFd >= 0) {
      ::close(s.holderFd);
      s.holderFd = -1;
    }
  }
  umockdev_testbed_remove_device(bus.bed, ("/sys" + DeviceSysPath(s.config.port)).c_str());
  umockdev_testbed_detach_ioctl(bus.bed, node.c_str(), nullptr);
}

bool Gadget::plugged() const {
  std::lock_guard g(state_->lock);
  return state_->present;
}

int Gadget::deviceNumber() const {
  std::lock_guard g(state_->lock);
  return state_->deviceNumber;
}

void Gadget::Send(std::string_view message) {
  std::lock_guard g(state_->lock);
  if (state_->present) {
    state_->in.Send(message);
    state_->FillLocked();
  }
}

void Gadget::Stall() {
  std::lock_guard g(state_->lock);
  if (state_->present) {
    state_->in.Stall();
    state_->FillLocked();
  }
}

void Gadget::WhenTaken(std::function<void()> fn, std::chrono::milliseconds limit) {
  State& s = *state_;
  auto fired = std::make_shared<bool>(false);
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  {
    std::lock_guard g(s.lock);
    s.whenTaken.emplace_back(fired, [shared] { (*shared)(); });
    s.FillLocked();
  }
  Post(s.ctx(), static_cast<unsigned>(limit.count()), [st = state_, fired, shared] {
    {
      std::lock_guard g(st->lock);
      if (*fired) {
        return;
      }
      *fired = true;
    }
    (*shared)();
  });
}

void Gadget::RunLater(std::chrono::milliseconds delay, std::function<void()> fn) {
  Post(state_->ctx(), static_cast<unsigned>(delay.count()), std::move(fn));
}

GadgetCounts Gadget::counts() const {
  std::lock_guard g(state_->lock);
  return state_->counts;
}

bool Gadget::AwaitHostReading(std::chrono::milliseconds limit) const {
  std::unique_lock g(state_->lock);
  return state_->hostReads.wait_for(g, limit, [this] {
    return std::any_of(state_->inFlight.begin(), state_->inFlight.end(), [](const Urb& u) { return u.in; });
  });
}

std::size_t Gadget::pendingIn() const {
  std::lock_guard g(state_->lock);
  return state_->in.pending();
}

std::string Gadget::rootDir() const {
  return state_->bus->rootDir();
}

const GadgetConfig& Gadget::config() const {
  return state_->config;
}

std::string Gadget::nodeName() const {
  return NodeName(deviceNumber());
}

} // namespace sim::usb
