// No item on this system: it never starts, and the toolkit's own icon serves.
struct StatusNotifierItem::Impl
{
};

StatusNotifierItem::StatusNotifierItem (std::string, std::string, Callbacks) {}
StatusNotifierItem::~StatusNotifierItem() = default;

bool StatusNotifierItem::Start (const std::string&)
{
    return false;
}

int StatusNotifierItem::Descriptor() const
{
    return -1;
}

bool StatusNotifierItem::Process()
{
    return false;
}

bool StatusNotifierItem::IsRegistered() const
{
    return false;
}

void StatusNotifierItem::RetryRegistration() {}

std::string StatusNotifierItem::ServiceName() const
{
    return {};
}

void StatusNotifierItem::SetTitle (const std::string&) {}
void StatusNotifierItem::SetIcon (std::vector<Pixmap>) {}
void StatusNotifierItem::SetMenu (std::vector<MenuEntry>) {}
