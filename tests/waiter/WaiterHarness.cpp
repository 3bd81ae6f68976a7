#include "WaiterHarness.h"

#include <chrono>
#include <stdexcept>

#include "platform/db/Query.h"
#include "screens/shell/Mainm.h"

namespace waitertest {

std::vector<std::vector<std::string>> Select(const std::string& database, const std::string& sql) {
  db::Database d;
  d.DatabaseName = database;
  d.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  d.Open();
  db::Transaction tr;
  tr.TRParams = {"read_committed", "rec_version", "nowait", "read"};
  tr.SetDefaultDatabase(&d);
  db::Query q(&d, &tr);
  q.SetSQL(sql);
  q.ExecQuery();
  std::vector<std::vector<std::string>> out;
  for (; !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    for (const db::Field* f : q.Fields()) row.push_back(f->IsNull() ? "<null>" : f->AsString());
    out.push_back(std::move(row));
  }
  if (tr.Active()) tr.Commit();
  return out;
}

WaiterSession::WaiterSession(const std::string& password, const std::string& cookie,
                             bool checkShift)
    : ShellSession(cookie) {
  std::string why;
  const bool ready = Run([&](TUniMainModule& m) {
    if (!m.LoginCheck(password, why)) return false;
    if (!checkShift) return true;
    const int shift = m.CheckCashJornal("IDCLOSE");
    if (shift != TUniMainModule::ShiftOpen) why = "shift check " + std::to_string(shift);
    return shift == TUniMainModule::ShiftOpen;
  });
  EXPECT_TRUE(ready) << "signing in with " << password << ": " << why;
  TakeBoxes();
}

// ---------------------------------------------------------------- events

void WaiterSession::OpenTables() {
  Run([](TUniMainModule&) { MainmForm().Show(); });
  Click("MainmForm", "UnimBitBtn1");
}

void WaiterSession::Send(const std::string& id, const std::string& type, json args, json vals) {
  if (id.empty()) {
    ADD_FAILURE() << "no control for the " << type << " event";
    return;
  }
  shelltest::Paced();
  webtest::Reply r = page.Event(id, type, std::move(args), std::move(vals));
  EXPECT_EQ(r.status, 200) << type << " on " << id << ": " << r.body;
  Settle();
}

void WaiterSession::Post(const std::string& id, const std::string& type, json args) {
  shelltest::Paced();
  webtest::Reply r = page.Event(id, type, std::move(args));
  EXPECT_EQ(r.status, 200) << type << " on " << id << ": " << r.body;
}

void WaiterSession::Settle() {
  const long long upto = page.seq;
  auto idle = [&] {
    for (size_t i = page.ops.size(); i-- > 0;)
      if (page.ops[i]["op"] == "idle") return page.ops[i]["upto"].get<long long>() >= upto;
    return upto == 0;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!idle() && !page.expired) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the session did not become idle after event " << upto;
      break;
    }
    page.Poll();
  }
  std::vector<std::string> shows;
  for (; applied_ < page.ops.size(); ++applied_) {
    const json& op = page.ops[applied_];
    Apply(op);
    if (op["op"] == "show") shows.push_back(op["id"].get<std::string>());
  }
  // The browser answers every showing with the form's sizes (the first time) and "ready".
  for (const std::string& id : shows)
    if (Showing(NodeOf(id).name)) Layout(id);
}

// What the browser reports of a shown form: its size (a dialog's design size, within the
// viewport), the viewport, and its lists, each as wide as the form.
json WaiterSession::Sizes(const std::string& formId) const {
  const Node& f = NodeOf(formId);
  const bool dialog = f.props.contains("dw") && f.props.contains("dh");
  const int w = dialog ? std::min(f.props["dw"].get<int>(), vw_) : vw_;
  const int h = dialog ? std::min(f.props["dh"].get<int>(), vh_) : vh_;
  json lists = json::object();
  for (std::vector<std::string> todo{formId}; !todo.empty();) {
    const Node& n = NodeOf(todo.back());
    todo.pop_back();
    if (n.kind == "list") lists[n.id] = w;
    for (auto& c : n.children) todo.push_back(c);
  }
  return {{"w", w}, {"h", h}, {"sw", vw_}, {"sh", vh_}, {"lists", lists}};
}

void WaiterSession::Layout(const std::string& formId) {
  if (!reported_.count(formId)) {
    reported_.insert(formId);
    json sizes = Sizes(formId);
    sizes["first"] = true;
    Send(formId, "resize", sizes);
  }
  Send(formId, "ready");
}

void WaiterSession::Tap(const std::string& form, const std::string& list, int row) {
  const std::string id = Id(form, list);
  json args{{"row", row}};
  json v = PropOf(id, "rv");
  if (v.is_number_integer()) args["v"] = v;
  Send(id, "tap", args);
}

void WaiterSession::Type(const std::string& form, const std::string& name, const json& value,
                         const std::string& event, int key) {
  const std::string id = Id(form, name);
  json args = json::object();
  if (event == "keyup") args["key"] = key;
  Send(id, event, args, json{{id, value}});
}

void WaiterSession::Answer(int button, const std::string& text) {
  for (Box& b : boxes_) {
    if (b.answered) continue;
    b.answered = true;
    json args{{"btn", button}};
    if (!b.input.is_null()) args["text"] = text;
    Send(b.id, "answer", args);
    return;
  }
  ADD_FAILURE() << "no message box to answer";
}

void WaiterSession::SetViewport(int w, int h) {
  vw_ = w;
  vh_ = h;
  for (const std::string& id : std::vector<std::string>(shown_)) Send(id, "resize", Sizes(id));
}

// ---------------------------------------------------------------- the page model

void WaiterSession::Apply(const json& op) {
  const std::string kind = op["op"].get<std::string>();
  if (kind == "new") {
    std::vector<std::pair<const json*, std::string>> todo{
        {&op["c"], op.contains("parent") ? op["parent"].get<std::string>() : std::string()}};
    if (op.contains("parent")) {
      Node& p = nodes_[op["parent"].get<std::string>()];
      const size_t at = op.contains("index") ? op["index"].get<size_t>() : p.children.size();
      p.children.insert(p.children.begin() + std::min(at, p.children.size()),
                        op["c"]["id"].get<std::string>());
    }
    while (!todo.empty()) {
      auto [c, parent] = todo.back();
      todo.pop_back();
      Node& n = nodes_[(*c)["id"].get<std::string>()];
      n.id = (*c)["id"].get<std::string>();
      n.kind = (*c)["k"].get<std::string>();
      n.name = c->contains("name") ? (*c)["name"].get<std::string>() : "";
      n.parent = parent;
      n.props = (*c)["p"];
      n.children.clear();
      if (c->contains("ch"))
        for (auto& ch : (*c)["ch"]) {
          n.children.push_back(ch["id"].get<std::string>());
          todo.push_back({&ch, n.id});
        }
    }
  } else if (kind == "set") {
    auto it = nodes_.find(op["id"].get<std::string>());
    if (it != nodes_.end())
      for (auto& [k, v] : op["p"].items()) {
        // A property set to null is gone, as the page treats it.
        if (v.is_null())
          it->second.props.erase(k);
        else
          it->second.props[k] = v;
      }
  } else if (kind == "del") {
    const std::string id = op["id"].get<std::string>();
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    if (!it->second.parent.empty()) {
      auto& sib = nodes_[it->second.parent].children;
      sib.erase(std::remove(sib.begin(), sib.end(), id), sib.end());
    }
    std::vector<std::string> todo{id};
    while (!todo.empty()) {
      std::string d = todo.back();
      todo.pop_back();
      auto n = nodes_.find(d);
      if (n == nodes_.end()) continue;
      for (auto& c : n->second.children) todo.push_back(c);
      nodes_.erase(n);
    }
  } else if (kind == "rows" || kind == "lp" || kind == "cur") {
    auto it = nodes_.find(op["id"].get<std::string>());
    if (it != nodes_.end()) webtest::ApplyListOp(it->second.props, op);
  } else if (kind == "show") {
    const std::string id = op["id"].get<std::string>();
    shown_.erase(std::remove(shown_.begin(), shown_.end(), id), shown_.end());
    shown_.push_back(id);
  } else if (kind == "hide") {
    const std::string id = op["id"].get<std::string>();
    shown_.erase(std::remove(shown_.begin(), shown_.end(), id), shown_.end());
  } else if (kind == "msg") {
    Box b;
    b.id = op["id"].get<std::string>();
    b.kind = op["kind"].get<std::string>();
    b.text = op["text"].get<std::string>();
    b.buttons = op["buttons"];
    if (op.contains("input")) b.input = op["input"];
    boxes_.push_back(std::move(b));
  }
}

const Node& WaiterSession::NodeOf(const std::string& id) const {
  auto it = nodes_.find(id);
  if (it == nodes_.end()) throw std::runtime_error("the page has no control " + id);
  return it->second;
}

std::string WaiterSession::FormId(const std::string& name) const {
  for (auto& [id, n] : nodes_)
    if (n.kind == "form" && n.name == name) return id;
  return {};
}

const Node* WaiterSession::FindIn(const std::string& id, const std::string& name) const {
  const Node& n = NodeOf(id);
  for (auto& c : n.children) {
    const Node& k = NodeOf(c);
    if (k.name == name) return &k;
    if (const Node* f = FindIn(c, name)) return f;
  }
  return nullptr;
}

const Node* WaiterSession::Find(const std::string& form, const std::string& name) const {
  const std::string f = FormId(form);
  if (f.empty()) return nullptr;
  return name.empty() ? &NodeOf(f) : FindIn(f, name);
}

std::string WaiterSession::Id(const std::string& form, const std::string& name) const {
  const Node* n = Find(form, name);
  return n ? n->id : std::string();
}

json WaiterSession::PropOf(const std::string& id, const std::string& key) const {
  auto it = nodes_.find(id);
  if (it == nodes_.end() || !it->second.props.contains(key)) return nullptr;
  return it->second.props[key];
}

json WaiterSession::Prop(const std::string& form, const std::string& name,
                         const std::string& key) const {
  return PropOf(Id(form, name), key);
}

std::string WaiterSession::Caption(const std::string& form) const {
  json c = Prop(form, "", "caption");
  return c.is_string() ? c.get<std::string>() : std::string();
}

std::vector<std::vector<std::string>> WaiterSession::Rows(const std::string& form,
                                                          const std::string& list) const {
  std::vector<std::vector<std::string>> out;
  json rows = Prop(form, list, "rows");
  if (!rows.is_array()) return out;
  for (auto& r : rows) {
    std::vector<std::string> row;
    for (auto& cell : r) row.push_back(cell.is_string() ? cell.get<std::string>() : cell.dump());
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<std::vector<std::string>> WaiterSession::AllRows(const std::string& form,
                                                             const std::string& list) {
  const std::string id = Id(form, list);
  const json count = PropOf(id, "rc");
  if (PropOf(id, "group") == true || !count.is_number_integer()) return Rows(form, list);
  std::vector<std::vector<std::string>> out;
  for (int s = 0; s < count.get<int>(); s += 200) {
    Send(id, "win", {{"s", s}, {"c", 200}});
    auto rows = Rows(form, list);
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return out;
}

int WaiterSession::CurrentRow(const std::string& form, const std::string& list) const {
  json c = Prop(form, list, "cur");
  return c.is_number_integer() ? c.get<int>() : -1;
}

std::vector<const Node*> WaiterSession::Kids(const std::string& id) const {
  std::vector<const Node*> out;
  for (auto& c : NodeOf(id).children) out.push_back(&NodeOf(c));
  return out;
}

std::vector<std::string> WaiterSession::Shown() const {
  std::vector<std::string> out;
  for (auto& id : shown_) out.push_back(NodeOf(id).name);
  return out;
}

std::string WaiterSession::Front() const {
  return shown_.empty() ? std::string() : NodeOf(shown_.back()).name;
}

bool WaiterSession::Showing(const std::string& form) const {
  for (auto& id : shown_)
    if (NodeOf(id).name == form) return true;
  return false;
}

std::string WaiterSession::HallPage(const std::string& caption) const {
  const std::string halls = Id("mdlTables", "Halls");
  if (halls.empty()) return {};
  for (const Node* p : Kids(halls))
    if (p->props.value("title", json("")) == caption) return p->id;
  return {};
}

std::string WaiterSession::TableButton(const std::string& hallCaption,
                                       const std::string& caption) const {
  const std::string page = HallPage(hallCaption);
  if (page.empty()) return {};
  for (const Node* box : Kids(page))
    if (box->name.rfind("HallScr", 0) == 0)
      for (const Node* b : Kids(box->id))
        if (b->kind == "button" && b->props.value("caption", json("")) == caption) return b->id;
  return {};
}

std::vector<Box> WaiterSession::TakeBoxes() {
  std::vector<Box> out(boxes_.begin() + static_cast<long>(boxesTaken_), boxes_.end());
  boxesTaken_ = boxes_.size();
  return out;
}

std::vector<std::string> WaiterSession::TakeTexts() {
  std::vector<std::string> out;
  for (const Box& b : TakeBoxes()) out.push_back(b.text);
  return out;
}

}  // namespace waitertest
