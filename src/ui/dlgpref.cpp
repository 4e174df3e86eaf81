// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgpref.h"

#include <QFileDialog>
#include <QShowEvent>

#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "ui/lignesdialogue.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QLineEdit& e) {
    return e.text().toStdString();
}

}  // namespace

// The constructor builds five tabs in order: Environnement, Affichages, SIM, EMV and Calypso.
// Every widget and layout is a member, so nothing is allocated here. Object names are set on the
// fields so that Ok_BoutonClick can find the field named by the core in r.CHAMP. The toggle
// signals are connected before FormShow runs, so loading the settings already drives Visibilites.
TFormPref::TFormPref(QWidget* parent) : QDialog(parent) {
    setObjectName("TFormPref");
    setWindowTitle(tr("Péférences"));
    setLayout(&disposition_);
    prefEnv.setObjectName("prefEnv");
    disposition_.addWidget(&prefEnv);

    // Environnement
    pageEnv_.setLayout(&dispEnv_);
    L_Repertoire.setText(tr("Répertoire de données"));
    Repertoire.setObjectName("Repertoire");
    BoutonRep.setObjectName("BoutonRep");
    BoutonRep.setText("/");
    // Keeps the folder button from becoming the dialog's default when it has focus, so pressing
    // Enter does not open the folder picker.
    BoutonRep.setAutoDefault(false);
    ligneRep_.addWidget(&Repertoire, 1);
    ligneRep_.addWidget(&BoutonRep);
    dispEnv_.addWidget(&L_Repertoire);
    dispEnv_.addLayout(&ligneRep_);
    L_Langue.setText(tr("Langage"));
    Choix_Langue.setObjectName("Choix_Langue");
    dispEnv_.addWidget(&L_Langue);
    dispEnv_.addWidget(&Choix_Langue);
    Nomme(C_Lecteur7816_3_Full, "C_Lecteur7816_3_Full",
          tr("Lecteur gère \"Le\" après \"DATA\" (cf. 7816-3)"));
    L_Doute.setText(tr("Ne pas sélectionner s'il y a un doute"));
    dispEnv_.addWidget(&C_Lecteur7816_3_Full);
    dispEnv_.addWidget(&L_Doute);
    dispEnv_.addStretch(1);
    prefEnv.addTab(&pageEnv_, tr("Environnement"));

    // Affichages
    pageAff_.setLayout(&dispAff_);
    G_General.setTitle(tr("Général"));
    G_General.setLayout(&dispGeneral_);
    Nomme(CB_legende, "CB_legende", tr("Légende sous la barre d'outils"));
    Nomme(CB_Trace, "CB_Trace", tr("Affichage trace IO dans fichier trace"));
    Nomme(CB_verbeux, "CB_verbeux", tr("Mode Verbeux"));
    dispGeneral_.addWidget(&CB_legende);
    dispGeneral_.addWidget(&CB_Trace);
    dispGeneral_.addWidget(&CB_verbeux);
    G_Mapping.setTitle(tr("Mapping"));
    G_Mapping.setLayout(&dispMapping_);
    Nomme(RB_dump, "RB_dump", tr("Affichage données sous forme de dump"));
    Nomme(RB_XML, "RB_XML", tr("Affichage données sous forme XML"));
    Nomme(RB_decode, "RB_decode", tr("Affichage données décodés si disponible"));
    Nomme(CB_tag, "CB_tag", tr("Affichage des Type-Longueur si disponible"));
    dispMapping_.addWidget(&RB_dump);
    dispMapping_.addWidget(&RB_XML);
    dispMapping_.addWidget(&RB_decode);
    dispMapping_.addWidget(&CB_tag);
    dispAff_.addWidget(&G_General);
    dispAff_.addWidget(&G_Mapping);
    dispAff_.addStretch(1);
    prefEnv.addTab(&pageAff_, tr("Affichages"));

    // SIM
    pageSIM_.setLayout(&dispSIM_);
    G_SIM.setTitle(tr("Options de recherche des DF/EF"));
    G_SIM.setLayout(&dispGSIM_);
    Nomme(RB_fichierSIM, "RB_fichierSIM",
          tr("EF/DF selon nommage normalisé existant dans SimFileName.txt"));
    Nomme(RB_normalSIM, "RB_normalSIM", tr("EF/DF selon nommage normalisés (lent)"));
    Nomme(RB_ToutSIM, "RB_ToutSIM", tr("Tous les EF/DF accessibles de la carte (très lent)"));
    // This range row is shown only while RB_ToutSIM is checked (see Visibilites).
    LignePlage(plageSIM_, dispPlageSIM_, {L_deb, E_deb, "E_deb", L_Fin, E_Fin, "E_Fin"},
               tr("Entre "), tr("et"), 6);
    dispGSIM_.addWidget(&RB_fichierSIM);
    dispGSIM_.addWidget(&RB_normalSIM);
    dispGSIM_.addWidget(&RB_ToutSIM);
    dispGSIM_.addWidget(&plageSIM_);
    dispSIM_.addWidget(&G_SIM);
    dispSIM_.addStretch(1);
    prefEnv.addTab(&pageSIM_, "SIM");

    // EMV
    pageEMV_.setLayout(&dispEMV_);
    G_EMV.setTitle(tr("Options de recherche des applications"));
    G_EMV.setLayout(&dispGEMV_);
    Nomme(RB_normalEMV, "RB_normalEMV", tr("A partir de 1PAY.SYS.DDF01"));
    Nomme(RB_FichierEMV, "RB_FichierEMV", tr("Sélection directe d'applications selon AID-PIX.txt"));
    Nomme(RB_ToutEMV, "RB_ToutEMV",
          tr("Sélection directe d'application selon A000000xxx (0 à 999 max)"));
    LignePlage(plageEMV_, dispPlageEMV_,
               {L_debEMV, E_debEMV, "E_debEMV", L_FinEMV, E_FinEMV, "E_FinEMV"}, tr("xxx Entre "),
               tr("et"), 4);
    dispGEMV_.addWidget(&RB_normalEMV);
    dispGEMV_.addWidget(&RB_FichierEMV);
    dispGEMV_.addWidget(&RB_ToutEMV);
    dispGEMV_.addWidget(&plageEMV_);
    dispEMV_.addWidget(&G_EMV);
    dispEMV_.addStretch(1);
    prefEnv.addTab(&pageEMV_, "EMV");

    // Calypso
    pageCalypso_.setLayout(&dispCalypso_);
    Nomme(C_Calypso, "C_Calypso", tr("Recherche du nom dans le fichier Calypso.txt"));
    L_Calypso_Nom.setText(tr("Nom par défaut de l'application Calypso"));
    E_Calypso_Nom.setObjectName("E_Calypso_Nom");
    E_Calypso_Nom.setMaxLength(100);
    L_Metro_Nom.setText(tr("Nom par défaut du réseau de Métro"));
    E_Metro_Nom.setObjectName("E_Metro_Nom");
    E_Metro_Nom.setMaxLength(100);
    dispCalypso_.addRow(&C_Calypso);
    dispCalypso_.addRow(&L_Calypso_Nom, &E_Calypso_Nom);
    dispCalypso_.addRow(&L_Metro_Nom, &E_Metro_Nom);
    prefEnv.addTab(&pageCalypso_, "Calypso");

    LigneOkAnnuler(*this, ligneBoutons_, Ok_Bouton, "Ok_Bouton", "OK", Annul_Bouton, "Annul_Bouton",
                   tr("Annuler"));
    disposition_.addLayout(&ligneBoutons_);

    // Only OK is wired here. Ok_BoutonClick itself decides whether the dialog closes.
    connect(&Ok_Bouton, &QPushButton::clicked, this, &TFormPref::Ok_BoutonClick);
    connect(&BoutonRep, &QPushButton::clicked, this, &TFormPref::BoutonRepClick);
    // Each of these buttons changes what Visibilites shows. A radio change toggles two buttons, so
    // Visibilites runs twice; it only reads states, so the repeat is harmless.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             &CB_Trace, &RB_dump, &RB_XML, &RB_decode, &RB_fichierSIM, &RB_normalSIM, &RB_ToutSIM,
             &RB_normalEMV, &RB_FichierEMV, &RB_ToutEMV, &C_Calypso}) {
        connect(b, &QAbstractButton::toggled, this, &TFormPref::Visibilites);
    }
    FormShow();
}

void TFormPref::showEvent(QShowEvent* e) {
    // Non-spontaneous shows come from the program, such as show() or exec(). Restoring the window
    // from the window system does not recentre it. For example, a parent frame at (100,100) sized
    // 800x600 has centre (499,399); a 400x300 dialog has rect centre (199,149), so it moves to
    // (300,250).
    if (!e->spontaneous() && parentWidget() != nullptr) {
        // Centred over the window that opened it.
        const QRect p = parentWidget()->window()->frameGeometry();
        move(p.center() - rect().center());
    }
    QDialog::showEvent(e);
}

void TFormPref::FormShow() {
    // Every field is loaded from the current configuration, so calling FormShow again discards
    // unsaved edits.
    const CHAMPS_PREFERENCES c = ChampsPreferences(Configuration());
    Repertoire.setText(Q(c.Repertoire));
    C_Lecteur7816_3_Full.setChecked(c.C_Lecteur7816_3_Full);
    CB_legende.setChecked(c.CB_legende);
    CB_Trace.setChecked(c.CB_Trace);
    CB_verbeux.setChecked(c.CB_verbeux);
    // The radio groups below pick one button per code: AFFICHAGE 1 is dump, 2 is XML, anything
    // else is decode; SIM_NOMMAGE 1 is normal, 2 is all, anything else is file; EMV_RECHERCHE 1 is
    // file, 2 is all, anything else is normal. Champs writes back the same numbers, so an unknown
    // code returns as the default's code.
    CB_tag.setChecked(c.CB_tag);
    (c.AFFICHAGE == 1 ? RB_dump : c.AFFICHAGE == 2 ? RB_XML : RB_decode).setChecked(true);
    (c.SIM_NOMMAGE == 1   ? RB_normalSIM
     : c.SIM_NOMMAGE == 2 ? RB_ToutSIM
                          : RB_fichierSIM)
        .setChecked(true);
    E_deb.setText(Q(c.E_deb));
    E_Fin.setText(Q(c.E_Fin));
    (c.EMV_RECHERCHE == 1   ? RB_FichierEMV
     : c.EMV_RECHERCHE == 2 ? RB_ToutEMV
                            : RB_normalEMV)
        .setChecked(true);
    E_debEMV.setText(Q(c.E_debEMV));
    E_FinEMV.setText(Q(c.E_FinEMV));
    C_Calypso.setChecked(c.C_Calypso);
    E_Calypso_Nom.setText(Q(c.E_Calypso_Nom));
    E_Metro_Nom.setText(Q(c.E_Metro_Nom));
    // Clearing first keeps a repeated FormShow from appending the languages a second time.
    Choix_Langue.clear();
    const std::vector<std::string> langues =
        ListeLangues(DossierProgramme(), Configuration().LANGUE);
    for (const std::string& l : langues) Choix_Langue.addItem(QString::fromUtf8(l.c_str()));
    Choix_Langue.setCurrentIndex(IndexLangue(langues, Configuration().LANGUE));
    // Called last so that the visibility matches every loaded value, even when no setChecked above
    // changed a state and no toggle fired.
    Visibilites();
}

// CB_verbeux is usable only with the trace on, and CB_tag appears only with decoded display. The
// range rows appear only for the exhaustive searches. The Calypso name row hides when names come
// from Calypso.txt; the Metro row always stays.
void TFormPref::Visibilites() {
    CB_verbeux.setEnabled(CB_Trace.isChecked());
    CB_tag.setVisible(RB_decode.isChecked());
    plageSIM_.setVisible(RB_ToutSIM.isChecked());
    plageEMV_.setVisible(RB_ToutEMV.isChecked());
    dispCalypso_.setRowVisible(&E_Calypso_Nom, !C_Calypso.isChecked());
}

CHAMPS_PREFERENCES TFormPref::Champs() const {
    CHAMPS_PREFERENCES c;
    c.Repertoire = S(Repertoire);
    c.Choix_Langue = Choix_Langue.currentText().toStdString();
    c.C_Lecteur7816_3_Full = C_Lecteur7816_3_Full.isChecked();
    c.CB_legende = CB_legende.isChecked();
    c.CB_Trace = CB_Trace.isChecked();
    c.CB_verbeux = CB_verbeux.isChecked();
    c.CB_tag = CB_tag.isChecked();
    // The EMV codes are not ordered like the SIM ones. Here file is 1 and normal is 0, whereas for
    // SIM file is 0 and normal is 1.
    c.AFFICHAGE = RB_decode.isChecked() ? 0 : RB_dump.isChecked() ? 1 : 2;
    c.SIM_NOMMAGE = RB_fichierSIM.isChecked() ? 0 : RB_normalSIM.isChecked() ? 1 : 2;
    c.E_deb = S(E_deb);
    c.E_Fin = S(E_Fin);
    c.EMV_RECHERCHE = RB_FichierEMV.isChecked() ? 1 : RB_normalEMV.isChecked() ? 0 : 2;
    c.E_debEMV = S(E_debEMV);
    c.E_FinEMV = S(E_FinEMV);
    c.C_Calypso = C_Calypso.isChecked();
    c.E_Calypso_Nom = S(E_Calypso_Nom);
    c.E_Metro_Nom = S(E_Metro_Nom);
    return c;
}

void TFormPref::Ok_BoutonClick() {
    const CHAMPS_PREFERENCES c = Champs();
    // When the core reports the working folder missing and the question is declined, the dialog
    // stays open on the Environnement tab with the focus in Repertoire. Nothing is applied.
    if (DossierTravailAbsent(c) && !HoteCourant().Question(Message(ST_DOSSIER_TRAVAIL_ABSENT))) {
        prefEnv.setCurrentWidget(&pageEnv_);
        Repertoire.setFocus();
        return;
    }
    // On a non-zero STATUS the message is shown, then the widget whose object name equals r.CHAMP
    // is looked up. The tab holding it is brought forward and it gets the focus; if no widget has
    // that name, only the warning appears. The dialog stays open in either case.
    const RESULTAT_PREFERENCES r = AppliquePreferences(c);
    if (r.STATUS != 0) {
        HoteCourant().Boite(GenreBoite::Avertissement, Message(r.STATUS));
        if (QWidget* w = findChild<QWidget*>(Q(r.CHAMP))) {
            for (int i = 0; i < prefEnv.count(); ++i) {
                if (prefEnv.widget(i)->isAncestorOf(w)) prefEnv.setCurrentIndex(i);
            }
            w->setFocus();
        }
        return;
    }
    // A configuration that could not be written only produces a warning; the dialog is still
    // accepted.
    if (!r.ECRITE)
        HoteCourant().Boite(GenreBoite::Avertissement, Message(ST_CONFIGURATION_NON_SAUVEE));
    // Stored before accept() so the flag is already set when exec() returns to the caller.
    langueChangee_ = r.LANGUE_CHANGEE;
    accept();
}

void TFormPref::BoutonRepClick() {
    // The picker starts at the current field text. It returns an empty string when cancelled, in
    // which case the field is left unchanged.
    const QString d = QFileDialog::getExistingDirectory(
        this, tr("Répertoire de données"), Repertoire.text(), QFileDialog::ShowDirsOnly);
    if (!d.isEmpty()) Repertoire.setText(d);
}
