// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgiso.h"

#include <QShowEvent>

#include "host/hote.h"
#include "model/catalogue.h"
#include "ui/lignesdialogue.h"

namespace {

// Implements the ISO 7816-4 command dialogs and the class-byte dialog. TDLG_ISO holds what the
// commands share: the CLA field with its button opening TDLG_CLA, the result-variable list and
// OK/Annul. Each subclass adds its rows with Ajoute, hides or relabels them as its lists change,
// and implements Construit by copying its widgets into a CHAMPS_ structure handed to the core's
// line builder. On OK a refused LIGNE_DIALOGUE keeps the dialog open with a message and focus on
// the refused field; an accepted one writes its class byte to context CC_ and keeps the line for
// Ligne(). CreeDialogueISO maps a menu index to a dialog.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A refusal: the message in a box, the focus on the field refused.
void MontreRefus(QWidget& dialogue, const LIGNE_DIALOGUE& r) {
    // r.CHAMP is looked up as an object name among the dialog's children, so it relies on the
    // names given by Ajoute; an empty or unknown name just shows the message.
    HoteCourant().Boite(GenreBoite::Avertissement, Message(r.STATUS));
    if (!r.CHAMP.empty()) {
        if (QWidget* w = dialogue.findChild<QWidget*>(Q(r.CHAMP))) w->setFocus();
    }
}

// Items are shown as given, untranslated; their order is the index Construit passes to the core.
void Remplit(QComboBox& liste, const char* nom, std::initializer_list<const char*> items) {
    liste.setObjectName(nom);
    for (const char* i : items) liste.addItem(QString::fromUtf8(i));
}

}  // namespace

// ---- Common part ----

TDLG_ISO::TDLG_ISO(int CC, const QString& titre, bool avecAucune, QWidget* parent)
    : QDialog(parent), CC_(CC), avecAucune_(avecAucune) {
    setWindowTitle(titre);
    setLayout(&disposition_);
    disposition_.addLayout(&formulaire_);
    L_CLA.setText("CLA");
    E_CLA.setObjectName("E_CLA");
    // The CLA text is limited to five characters.
    E_CLA.setMaxLength(5);
    B_CLA.setObjectName("B_CLA");
    B_CLA.setText("CLA");
    B_CLA.setAutoDefault(false);
    ligneCLA_.addWidget(&E_CLA);
    ligneCLA_.addWidget(&B_CLA);
    // The CLA field and its button share one form row through a nested layout.
    formulaire_.addRow(&L_CLA, &ligneCLA_);
    CB_TabSortie.setObjectName("CB_TabSortie");
    // With avecAucune the list starts with None, moving T0..T9 to indexes 1..10; Sortie undoes
    // that shift.
    if (avecAucune_) CB_TabSortie.addItem("None");
    for (int t = 0; t <= 9; ++t) CB_TabSortie.addItem(QString("T%1").arg(t));
    // The starting choice is None when offered, otherwise index 1, which is T1.
    CB_TabSortie.setCurrentIndex(avecAucune_ ? 0 : 1);
    L_TabSortie.setText(tr("Résultat dans"));
    // The OK/Annul row is only built here; each subclass adds ligneBoutons_ to the layout itself,
    // after its own rows.
    LigneOkAnnuler(*this, ligneBoutons_, B_OK, "B_OK", "OK", B_Annul, "B_Annul", tr("Annul"));
    connect(&B_OK, &QPushButton::clicked, this, &TDLG_ISO::B_OKClick);
    connect(&B_CLA, &QPushButton::clicked, this, &TDLG_ISO::B_CLAClick);
}

// The object names set here are what MontreRefus looks up to focus a refused field.
void TDLG_ISO::Ajoute(QLabel& etiquette, QWidget& champ, const char* nomEtiquette,
                      const char* nom) {
    etiquette.setObjectName(nomEtiquette);
    champ.setObjectName(nom);
    formulaire_.addRow(&etiquette, &champ);
}

// With None offered, index 0 gives AUCUNE and index 4 gives 3 (T3); without it, index 4 is T4.
int TDLG_ISO::Sortie() const {
    const int i = CB_TabSortie.currentIndex();
    return avecAucune_ ? (i <= 0 ? AUCUNE : i - 1) : i;
}

// Only non-spontaneous shows, those caused by show() or exec(), reload the class byte; a show
// coming back from the window system keeps what was typed.
void TDLG_ISO::showEvent(QShowEvent* e) {
    // Activation: the class byte as the context has it now.
    if (!e->spontaneous()) E_CLA.setText(Q(TexteCLA(LitCLAContexte(CC_))));
    QDialog::showEvent(e);
}

// The class byte reaches the context only after the core accepts the line, so a refused command
// leaves the context unchanged.
void TDLG_ISO::B_OKClick() {
    const LIGNE_DIALOGUE r = Construit();
    if (r.STATUS != 0) {
        MontreRefus(*this, r);
        return;
    }
    EcritCLAContexte(CC_, r.CLA);
    ligne_ = Q(r.LIGNE);
    accept();
}

// TDLG_CLA writes the context itself on OK; its value is also copied into E_CLA so both agree. A
// cancelled dialog leaves E_CLA as typed.
void TDLG_ISO::B_CLAClick() {
    TDLG_CLA dlg(CC_, this);
    if (dlg.exec() == QDialog::Accepted) E_CLA.setText(Q(TexteCLA(dlg.Valeur())));
}

// ---- SELECT ----

TDLG_Select::TDLG_Select(int CC, QWidget* parent) : TDLG_ISO(CC, "Select (A4)", true, parent) {
    setObjectName("TDLG_Select");
    Remplit(CB_P1, "CB_P1",
            {"00: select MF, DF or EF by file identifier", "01: select child DF by identifier",
             "02: select EF under current DF by identifier",
             "03: select parent DF of current DF by identifier", "04: select by DF name",
             "08: select from the MF by path", "09: select from the DF by path"});
    Remplit(CB_Occurrence, "CB_Occurrence",
            {"First or only occurence", "Last occurence", "Next occurence", "Previous occurence"});
    Remplit(CB_Reponse, "CB_Reponse",
            {"Return FCI, optional template", "Return FCP template", "Return FMD template",
             "No response data if Le field absent or proprietary if Le field present"});
    L_P1.setText("P1");
    L_Occurrence.setText(tr("Occurrence"));
    L_Reponse.setText(tr("Réponse"));
    L_Donnees.setText(tr("Données (#hexa ou 'texte')"));
    L_Longueur.setText(tr("Longueur"));
    Ajoute(L_P1, CB_P1, "L_P1", "CB_P1");
    Ajoute(L_Occurrence, CB_Occurrence, "L_Occurrence", "CB_Occurrence");
    Ajoute(L_Reponse, CB_Reponse, "L_Reponse", "CB_Reponse");
    Ajoute(L_Donnees, E_Donnees, "L_Donnees", "Donnees");
    // Each subclass places the result row itself, since the base only creates it; for Select it
    // sits between Données and Longueur.
    formulaire_.addRow(&L_TabSortie, &CB_TabSortie);
    Ajoute(L_Longueur, LongueurAttendue, "L_Longueur", "LongueurAttendue");
    disposition_.addLayout(&ligneBoutons_);
    // Called once now too, so the starting None hides the expected-length row.
    connect(&CB_TabSortie, &QComboBox::currentIndexChanged, this, &TDLG_Select::MontreLongueur);
    MontreLongueur();
}

// An expected length only matters when a result variable is chosen: None hides the row.
void TDLG_Select::MontreLongueur() {
    const bool visible = Sortie() != AUCUNE;
    formulaire_.setRowVisible(&LongueurAttendue, visible);
}

LIGNE_DIALOGUE TDLG_Select::Construit() {
    CHAMPS_SELECT c;
    c.E_CLA = Texte(E_CLA);
    // P1 is sent as the list index, not the byte the item names: the sixth item, 08, is index 5.
    c.P1 = CB_P1.currentIndex();
    c.Occurrence = CB_Occurrence.currentIndex();
    c.Reponse = CB_Reponse.currentIndex();
    c.Donnees = Texte(E_Donnees);
    c.Sortie = Sortie();
    c.LongueurAttendue = Texte(LongueurAttendue);
    return LigneSelect(c);
}

// ---- GET DATA ----

TDLG_GetData::TDLG_GetData(int CC, QWidget* parent)
    : TDLG_ISO(CC, "Get Data (CA/CB)", false, parent) {
    setObjectName("TDLG_GetData");
    Remplit(CB_Ins, "CB_Ins",
            {"CA : dumping file", "CA : BER-TLV TAG (1 byte) in P2", "CA : proprietary",
             "CA : Simple TLV TAG in P2", "CA : BER TLV TAB (2 bytes) in P1/P2",
             "CB : File Identifier or SFI"});
    L_Ins.setText("INS");
    L_P2.setText("P2");
    L_P1P2.setText("P1/P2");
    L_Longueur.setText(tr("Longueur"));
    L_Param.setText(tr("Param"));
    Ajoute(L_Ins, CB_Ins, "L_Ins", "CB_Ins");
    Ajoute(L_P2, E_P2, "L_P2", "P2");
    Ajoute(L_P1P2, E_P1P2, "L_P1P2", "P1P2");
    Ajoute(L_Longueur, E_Longueur, "L_Longueur", "Longueur");
    Ajoute(L_Param, E_Param, "L_Param", "Param");
    formulaire_.addRow(&L_TabSortie, &CB_TabSortie);
    disposition_.addLayout(&ligneBoutons_);
    connect(&CB_Ins, &QComboBox::currentIndexChanged, this, &TDLG_GetData::MontreChamps);
    MontreChamps();
}

void TDLG_GetData::MontreChamps() {
    const int i = CB_Ins.currentIndex();
    // Rows by INS item: items 1 to 3 take a P2; items 4 and 5 take P1/P2 and a length; item 5 also
    // takes Param; item 0 needs none of them.
    formulaire_.setRowVisible(&E_P2, i >= 1 && i <= 3);
    formulaire_.setRowVisible(&E_P1P2, i >= 4);
    formulaire_.setRowVisible(&E_Longueur, i >= 4);
    formulaire_.setRowVisible(&E_Param, i == 5);
}

LIGNE_DIALOGUE TDLG_GetData::Construit() {
    CHAMPS_GETDATA c;
    c.E_CLA = Texte(E_CLA);
    c.Ins = CB_Ins.currentIndex();
    c.P2 = Texte(E_P2);
    c.P1P2 = Texte(E_P1P2);
    c.Longueur = Texte(E_Longueur);
    c.Param = Texte(E_Param);
    c.Sortie = Sortie();
    return LigneGetData(c);
}

// ---- GET RESPONSE ----

TDLG_GetResponse::TDLG_GetResponse(int CC, QWidget* parent)
    : TDLG_ISO(CC, "Get Response (C0)", false, parent) {
    setObjectName("TDLG_GetResponse");
    L_Le.setText("Le");
    Ajoute(L_Le, E_Le, "L_Le", "Le");
    formulaire_.addRow(&L_TabSortie, &CB_TabSortie);
    disposition_.addLayout(&ligneBoutons_);
    // What the card said it holds (61 xx): xx in decimal.
    E_Le.setText(Q(ChampsGetResponse(0, LitME2Contexte(CC)).Le));
}

LIGNE_DIALOGUE TDLG_GetResponse::Construit() {
    CHAMPS_GETRESPONSE c;
    c.E_CLA = Texte(E_CLA);
    c.Le = Texte(E_Le);
    c.Sortie = Sortie();
    return LigneGetResponse(c);
}

// ---- READ BINARY ----

TDLG_ReadBinary::TDLG_ReadBinary(int CC, QWidget* parent)
    : TDLG_ISO(CC, "Read Binary (B0/B1)", false, parent) {
    setObjectName("TDLG_ReadBinary");
    Remplit(CB_P1, "CB_P1",
            {"B0: Read with SFI and OffsetMax=255", "B0: Read without SFI and Offsetmax=32767",
             "B1: Read current EF ", "B1: Read with SFI and offset",
             "B1: Read with file Identifier and offset"});
    L_P1.setText("P1");
    L_SFI.setText(tr("SFI ou FI"));
    L_Offset.setText(tr("Offset"));
    L_Longueur.setText(tr("Longueur"));
    Ajoute(L_P1, CB_P1, "L_P1", "CB_P1");
    Ajoute(L_SFI, E_SFI, "L_SFI", "SFI");
    Ajoute(L_Offset, E_Offset, "L_Offset", "Offset");
    Ajoute(L_Longueur, E_Longueur, "L_Longueur", "Longueur");
    formulaire_.addRow(&L_TabSortie, &CB_TabSortie);
    disposition_.addLayout(&ligneBoutons_);
    connect(&CB_P1, &QComboBox::currentIndexChanged, this, &TDLG_ReadBinary::MontreSFI);
    MontreSFI();
}

void TDLG_ReadBinary::MontreSFI() {
    // The SFI field and its label are disabled rather than hidden when the chosen P1 item takes no
    // SFI; its text still goes to the core.
    const bool sfi = ReadBinaryAvecSFI(CB_P1.currentIndex());
    E_SFI.setEnabled(sfi);
    L_SFI.setEnabled(sfi);
}

LIGNE_DIALOGUE TDLG_ReadBinary::Construit() {
    CHAMPS_READBINARY c;
    c.E_CLA = Texte(E_CLA);
    c.P1 = CB_P1.currentIndex();
    c.SFI = Texte(E_SFI);
    c.Offset = Texte(E_Offset);
    c.Longueur = Texte(E_Longueur);
    c.Sortie = Sortie();
    return LigneReadBinary(c);
}

// ---- GET CHALLENGE ----

TDLG_GetChallenge::TDLG_GetChallenge(int CC, QWidget* parent)
    : TDLG_ISO(CC, "GetChallenge (84)", false, parent) {
    setObjectName("TDLG_GetChallenge");
    // Get Challenge has only the shared CLA and result rows.
    formulaire_.addRow(&L_TabSortie, &CB_TabSortie);
    disposition_.addLayout(&ligneBoutons_);
}

LIGNE_DIALOGUE TDLG_GetChallenge::Construit() {
    // Aggregate initialisation fills the first two members in order: the CLA text, then the result
    // variable.
    return LigneGetChallenge({Texte(E_CLA), Sortie()});
}

// ---- READ RECORD ----

TDLG_ReadRecord::TDLG_ReadRecord(int CC, QWidget* parent)
    : TDLG_ISO(CC, "Read Record (B2/B3)", false, parent) {
    setObjectName("TDLG_ReadRecord");
    Remplit(CB_P2, "CB_P2",
            {"Read First occurence of record identifier",
             "Read Last occurence of record identifier", "Read Next occurence of record identifier",
             "Read Previous occurence of record identifier", "Read record number n",
             "Read record from n to the end", "Read record from the first to n"});
    // The list opens on item 4, reading record number n.
    CB_P2.setCurrentIndex(4);
    L_P2.setText("P2");
    L_SFI.setText(tr("SFI"));
    L_Longueur.setText(tr("Longueur attendue"));
    L_Offset.setText(tr("Offset"));
    Ajoute(L_P2, CB_P2, "L_P2", "CB_P2");
    // This label has no text until MontreEnregistrement runs at the end of the constructor.
    Ajoute(L_Record, E_Record, "L_Record", "Enregistrement");
    Ajoute(L_SFI, E_SFI, "L_SFI", "SFI");
    Ajoute(L_Longueur, E_Longueur, "L_Longueur", "Longueur");
    Ajoute(L_Offset, E_Offset, "L_Offset", "Offset");
    formulaire_.addRow(&L_TabSortie, &CB_TabSortie);
    disposition_.addLayout(&ligneBoutons_);
    connect(&CB_P2, &QComboBox::currentIndexChanged, this, &TDLG_ReadRecord::MontreEnregistrement);
    MontreEnregistrement();
}

void TDLG_ReadRecord::MontreEnregistrement() {
    // The same field holds a record number or a record identifier according to P2; only its label
    // changes.
    L_Record.setText(ReadRecordParNumero(CB_P2.currentIndex()) ? "Record Number"
                                                               : "Record Identifier");
}

LIGNE_DIALOGUE TDLG_ReadRecord::Construit() {
    CHAMPS_READRECORD c;
    c.E_CLA = Texte(E_CLA);
    c.P2 = CB_P2.currentIndex();
    c.Enregistrement = Texte(E_Record);
    c.SFI = Texte(E_SFI);
    c.Longueur = Texte(E_Longueur);
    c.Offset = Texte(E_Offset);
    c.Sortie = Sortie();
    return LigneReadRecord(c);
}

// ---- Class byte ----

TDLG_CLA::TDLG_CLA(int CC, QWidget* parent) : QDialog(parent), CC_(CC) {
    setObjectName("TDLG_CLA");
    setWindowTitle(tr("Modification CLA"));
    setLayout(&disposition_);
    disposition_.addLayout(&formulaire_);
    CB_Type.setObjectName("CB_Type");
    // The item order is the type code used below: 0 type 4, 1 type 16, 2 proprietary.
    CB_Type.addItems({tr("CLA Type 4"), tr("CLA Type 16"), tr("CLA Propriétaire")});
    CB_Canal.setObjectName("CB_Canal");
    CB_SM.setObjectName("CB_SM");
    CB_Chainage.setObjectName("CB_Chainage");
    CB_Chainage.addItems(
        {"Last or only command of the chain", "Not the last command of the chain"});
    E_Valeur.setObjectName("E_Valeur");
    E_Valeur.setMaxLength(5);
    L_Type.setText(tr("Type de CLA"));
    L_Canal.setText(tr("Canal logique"));
    L_SM.setText("Secure Messaging Control");
    L_Chainage.setText("Command Chaining Control");
    L_Valeur.setText(tr("Valeur de CLA si propriétaire"));
    formulaire_.addRow(&L_Type, &CB_Type);
    formulaire_.addRow(&L_Canal, &CB_Canal);
    formulaire_.addRow(&L_SM, &CB_SM);
    formulaire_.addRow(&L_Chainage, &CB_Chainage);
    formulaire_.addRow(&L_Valeur, &E_Valeur);
    LigneOkAnnuler(*this, ligneBoutons_, B_OK, "B_OK", "OK", B_Annul, "B_Annul", tr("Annul"));
    disposition_.addLayout(&ligneBoutons_);
    connect(&B_OK, &QPushButton::clicked, this, &TDLG_CLA::B_OKClick);
    // activated fires on a user choice or the explicit emit in showEvent; setCurrentIndex alone
    // does not refill the lists.
    connect(&CB_Type, &QComboBox::activated, this, [this] {
        // The lists of the chosen type; the proprietary one has none.
        const int type = CB_Type.currentIndex();
        // Channel and SM signals are blocked while the lists are cleared and refilled;
        // ListesChangees runs once afterwards.
        const QSignalBlocker b1(CB_Canal), b2(CB_SM);
        CB_Canal.clear();
        CB_SM.clear();
        if (type == 0) {
            // Type 4 offers channels 00..03 and four SM choices; type 16 offers channels 00..0F
            // and two.
            for (int c = 0; c <= 3; ++c)
                CB_Canal.addItem(QString("%1").arg(c, 2, 16, QChar('0')).toUpper());
            CB_SM.addItems({"No SM or no indication", "Proprietary SM format",
                            "SM, command header not processed",
                            "SM, command header authenticated"});
        } else if (type == 1) {
            for (int c = 0; c <= 15; ++c)
                CB_Canal.addItem(QString("%1").arg(c, 2, 16, QChar('0')).toUpper());
            CB_SM.addItems({"No SM or no indication", "SM, command header not processed"});
        }
        ListesChangees();
    });
    connect(&CB_Canal, &QComboBox::activated, this, &TDLG_CLA::ListesChangees);
    connect(&CB_SM, &QComboBox::activated, this, &TDLG_CLA::ListesChangees);
    connect(&CB_Chainage, &QComboBox::activated, this, &TDLG_CLA::ListesChangees);
}

void TDLG_CLA::showEvent(QShowEvent* e) {
    // The lists are filled by emitting activated for the derived type, then their indexes are
    // taken from the byte's bits.
    if (!e->spontaneous()) {
        // The context's class byte as it is; its type chosen from its value.
        const OCTET cla = LitCLAContexte(CC_);
        E_Valeur.setText(Q(TexteValeurCLA(cla)));
        // e.g. 0x0D has its top three bits clear, type 0; 0x4D has bits 7-6 equal to 01, type 1;
        // 0x2D or 0x8D fall to proprietary.
        const int type = (cla & 0xE0) == 0x00 ? 0 : (cla & 0xC0) == 0x40 ? 1 : 2;
        CB_Type.setCurrentIndex(type);
        emit CB_Type.activated(type);
        if (type == 0) {
            // Type 4: bits 1-0 are the channel and bits 3-2 the SM choice; 0x0D gives channel 1
            // and SM 3.
            CB_Canal.setCurrentIndex(cla & 0x03);
            CB_SM.setCurrentIndex((cla >> 2) & 0x03);
        } else if (type == 1) {
            // Type 16: the low four bits are the channel and bit 5 the SM choice; 0x6D gives
            // channel 13 and SM 1.
            CB_Canal.setCurrentIndex(cla & 0x0F);
            CB_SM.setCurrentIndex((cla & 0x20) != 0 ? 1 : 0);
        }
        // Bit 4 is chaining for both interindustry types; a proprietary byte always shows the
        // first item.
        CB_Chainage.setCurrentIndex((cla & 0x10) != 0 && type != 2 ? 1 : 0);
        E_Valeur.setText(Q(TexteValeurCLA(cla)));
    }
    QDialog::showEvent(e);
}

// The lists and the value field exclude each other: for types 0 and 1 the value is read-only and
// recomputed by ClasseInterindustrie from the four choices; for proprietary the lists are disabled
// and the value is typed.
void TDLG_CLA::ListesChangees() {
    const int type = CB_Type.currentIndex();
    const bool listes = type != 2;
    for (QWidget* w : {static_cast<QWidget*>(&CB_Canal), static_cast<QWidget*>(&CB_SM),
                       static_cast<QWidget*>(&CB_Chainage)}) {
        w->setEnabled(listes);
    }
    E_Valeur.setReadOnly(listes);
    if (listes) {
        E_Valeur.setText(Q(
            TexteValeurCLA(ClasseInterindustrie(type, CB_Canal.currentIndex(), CB_SM.currentIndex(),
                                                CB_Chainage.currentIndex() == 1))));
    }
}

void TDLG_CLA::B_OKClick() {
    OCTET v = 0;
    // The value is parsed from E_Valeur whatever the type, so list choices reach the context
    // through the text ListesChangees wrote; a parse failure keeps the dialog open.
    const std::int32_t s = LitValeurCLA(E_Valeur.text().toStdString(), v);
    if (s != 0) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(s));
        E_Valeur.setFocus();
        return;
    }
    // Both the context and valeur_ get the byte; Valeur() is read by TDLG_ISO after exec.
    EcritCLAContexte(CC_, v);
    valeur_ = v;
    accept();
}

// Indexes follow the menu order given with the declaration; any other value gives nullptr.
std::unique_ptr<TDLG_ISO> CreeDialogueISO(int item, int CC, QWidget* parent) {
    switch (item) {
        case 0:
            return std::make_unique<TDLG_Select>(CC, parent);
        case 1:
            return std::make_unique<TDLG_GetResponse>(CC, parent);
        case 2:
            return std::make_unique<TDLG_ReadBinary>(CC, parent);
        case 3:
            return std::make_unique<TDLG_GetData>(CC, parent);
        case 4:
            return std::make_unique<TDLG_GetChallenge>(CC, parent);
        case 5:
            return std::make_unique<TDLG_ReadRecord>(CC, parent);
        default:
            return nullptr;
    }
}
